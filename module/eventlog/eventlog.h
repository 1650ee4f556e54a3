/* The event log file. */
#ifndef QUELLANS_EVENTLOG_H
#define QUELLANS_EVENTLOG_H

#include <cstdint>

void write_log_entry(const char* user_id, uint16_t kind);

#endif
