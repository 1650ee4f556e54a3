/* Activity counters and the daily activity report. */
#ifndef QUELLANS_STATS_H
#define QUELLANS_STATS_H

#include <cstdint>

int16_t current_time_slot(void);
int16_t category_of(const char* user_id);
void count_event(const char* user_id, int16_t kind);
void write_activity_report(void);

#endif
