/*
** The module's one global record. Every subsystem reads and writes it; the
** host calls the module one routine at a time, so nothing here is locked.
*/
#ifndef QUELLANS_MODULE_STATE_H
#define QUELLANS_MODULE_STATE_H

#include <cstdint>

#include "host_services.h"

#define CATEGORY_COUNT 10
#define TIME_SLOT_COUNT 11
#define NO_CATEGORY 10       /* pending category when nobody is pending */

/* Counter tables, and the event kinds that count into them (kind - 1). */
enum counter_table { LOGONS, WARNINGS, BUMPS, DELAYS, COUNTER_TABLES };
enum event_kind { LOGON = 1, WARNING = 2, BUMP = 3, DELAY = 4 };

/* Kinds of event log entry. */
enum log_kind { LOG_START = 0, LOG_WARNED = 1, LOG_DISCONNECTED = 2, LOG_DELAYED = 3 };

struct time_slot {
    uint16_t start;   /* packed times, both ends inclusive */
    uint16_t end;
};

struct module_state {
    const char* version;
    const char* product_name;
    module_descriptor descriptor;
    const char* report_rule;
    const char* report_header;
    vector_routine previous_logon_vector;
    const char* exempt_key;
    const char* watcher_key;
    char banner[34];
    int16_t active;
    int16_t reserve;
    int16_t poll_interval;
    uint16_t first_guarded;
    uint16_t last_guarded;
    int16_t busy_threshold;
    int16_t warning_period;
    int16_t beep_on_warning;
    char pending_victim[30];
    int16_t pending_category;
    int16_t pending_weight;
    config_file* config;
    data_file* bumped_file;
    int16_t audit_on_warning;
    int16_t audit_on_bump;
    int16_t audit_on_delay;
    int16_t delay_period;
    uint16_t window_start;
    uint16_t window_end;
    const char* category_keys[CATEGORY_COUNT];
    int16_t event_log_on;
    const char* event_log_file;
    int16_t logons_report_on;
    int16_t warnings_report_on;
    int16_t bumps_report_on;
    int16_t delays_report_on;
    const char* report_file;
    uint16_t counters[COUNTER_TABLES][CATEGORY_COUNT][TIME_SLOT_COUNT];
    time_slot time_slots[TIME_SLOT_COUNT];
};

extern module_state state;

#endif
