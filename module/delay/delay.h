/* Bumped-user file, the log-on delay check, and the log-on and leave routines. */
#ifndef QUELLANS_DELAY_H
#define QUELLANS_DELAY_H

#include <cstdint>

#define BUMPED_RECORD_LENGTH 34

void record_bumped_user(void);
int16_t check_logon_delay(void);
int16_t logon_allowed(uint16_t bump_date, uint16_t bump_time);
void send_to_current(void);

int16_t logon_routine(void);
void hangup_routine(void);
int16_t logon_guard(int16_t a, int16_t b);
void logon_hook(void);
void logoff_hook(void);

#endif
