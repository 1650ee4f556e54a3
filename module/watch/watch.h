/* Channel poll, victim choice, warning and bump. */
#ifndef QUELLANS_WATCH_H
#define QUELLANS_WATCH_H

#include <cstdint>

void poll_channels(void);
void search_victim(void);
int16_t consider_candidate(void);
void clear_pending_victim(void);
void warn_victim(void);
void bump_victim(void);
void send_beeps(int16_t n);
void notify_watchers(const char* user_id);

#endif
