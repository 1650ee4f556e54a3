/*
** The routines the host calls at a log-on and when a user leaves. Which of
** them runs for which caller is the host's; they keep no note of one another,
** so each does its whole part whenever it is called.
*/
#include "delay/delay.h"
#include "frame/module_state.h"
#include "stats/stats.h"
#include "watch/watch.h"

/* A pending victim who leaves before his bump is kept out like a bumped one. */
static void record_departing_victim(void) {
    record_bumped_user();
    clear_pending_victim();
}

static bool current_is_pending_victim(void) {
    return same_user_id(current_account->user_id, state.pending_victim) != 0;
}

int16_t logon_routine(void) {
    if (!(current_flags & FLAG_GATEWAY))
        count_event(current_account->user_id, LOGON);
    return 0;
}

void hangup_routine(void) {
    if (current_is_pending_victim() && !(current_flags & FLAG_GATEWAY))
        record_departing_victim();
}

/* The routine we displaced has the first word; the guard answers exactly 1
** for a log-on it lets through, not whatever that routine gave. */
int16_t logon_guard(int16_t a, int16_t b) {
    if (state.previous_logon_vector(a, b) == 0)
        return 0;
    if (!is_user_id_start(static_cast<unsigned char>(current_account->user_id[0])))
        return 0;
    if (!state.active)
        return 1;
    if (check_logon_delay())
        return 0;
    return 1;
}

/* The log-on is counted even when the check has just hung the caller up. */
void logon_hook(void) {
    if (state.active && check_logon_delay())
        hang_up(current_channel);
    count_event(current_account->user_id, LOGON);
}

void logoff_hook(void) {
    if (current_is_pending_victim())
        record_departing_victim();
}
