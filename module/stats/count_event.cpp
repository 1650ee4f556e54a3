/*
** One more event in the counters. The slot is taken before the category:
** the account read and key tests that follow must not move the moment.
** Counts wrap at 65536, and nothing ever sets one back.
*/
#include "frame/module_state.h"
#include "stats/stats.h"

void count_event(const char* user_id, int16_t kind) {
    const int16_t slot = current_time_slot();
    const int16_t category = category_of(user_id);
    if (category < 0 || kind < LOGON || kind > DELAY)
        return;
    uint16_t& count = state.counters[kind - LOGON][category][slot];
    count = static_cast<uint16_t>(count + 1);
}
