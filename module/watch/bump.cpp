/* The bump: the pending victim is recorded, told, disconnected and announced. */
#include "delay/bumped_record.h"
#include "delay/until_moment.h"
#include "eventlog/eventlog.h"
#include "frame/module_state.h"
#include "stats/stats.h"
#include "watch/channel_visit.h"
#include "watch/watch.h"

/*
** Tells the victim until when he is kept out. The record is read back rather
** than taken from what was just stored: when he already had one, the file
** keeps the older, and that is the one the log-on check will go by.
*/
static void tell_until_when(void) {
    use_data_file(state.bumped_file);
    bumped_record record;
    if (read_bumped_record(other_account->user_id, &record)) {
        uint16_t today_date = today();
        uint16_t now_time = now();
        moment_texts texts;
        make_moment_texts(&texts, until_of(record.bump_date, record.bump_time), today_date,
                          now_time);
        select_config(state.config);
        compose_message(36, texts.until_date, texts.until_time);
        compose_message(38, texts.today, texts.now);
        send_output_to_other();
        restore_config();
    }
    restore_data_file();
}

/*
** Acts on whoever is pending when it runs, which after a later warning may
** be another user than the one warned when this bump was scheduled. The
** host frees the channel only after we return, so the victim's user-ID is
** still ours to use after the hang-up.
*/
void bump_victim(void) {
    if (find_online(state.pending_victim, 1)) {
        record_bumped_user();
        tell_until_when();
        hang_up(other_channel);
        notify_watchers(state.pending_victim);
        if (state.audit_on_bump)
            audit_entry("Quellan bumped a user", "User-ID: %s", state.pending_victim);
        if (state.event_log_on)
            write_log_entry(state.pending_victim, LOG_DISCONNECTED);
        count_event(state.pending_victim, BUMP);
    }
    clear_pending_victim();
}

/* No range test here: a watcher anywhere on the board hears of a bump,
** the victim too if he is one, but not the user being served right now. */
void notify_watchers(const char* user_id) {
    select_config(state.config);
    for (int16_t i = 0; i < channel_count; i++) {
        visit_channel(i);
        if (!other_is_on_line())
            continue;
        if (!is_user_id_start(static_cast<int>(other_first_character())))
            continue;
        if (i == current_channel || !other_holds_key(state.watcher_key))
            continue;
        compose_message(39, user_id);
        send_output_to_other();
    }
    restore_config();
}
