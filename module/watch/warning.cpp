/* The warning that gives the pending victim one warning period to go. */
#include "eventlog/eventlog.h"
#include "frame/module_state.h"
#include "stats/stats.h"
#include "watch/watch.h"

/*
** Runs only inside a poll, with our messages the current source. A victim
** who has left since he was chosen is forgotten without a word.
*/
void warn_victim(void) {
    if (!find_online(state.pending_victim, 1)) {
        clear_pending_victim();
        return;
    }
    if (state.beep_on_warning)
        send_beeps(1);
    compose_message(35, state.warning_period);
    send_output_to_other();
    if (state.audit_on_warning)
        audit_entry("Quellan warned a user", "User-ID: %s", state.pending_victim);
    if (state.event_log_on)
        write_log_entry(state.pending_victim, LOG_WARNED);
    count_event(state.pending_victim, WARNING);
    schedule_once(state.warning_period, bump_victim);
}

void send_beeps(int16_t n) {
    for (int16_t i = 0; i < n; i++)
        append_output("\a");
}
