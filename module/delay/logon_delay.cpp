/* Whether a bumped user logging on must stay away a while longer. */
#include "delay/bumped_record.h"
#include "delay/delay.h"
#include "delay/until_moment.h"
#include "eventlog/eventlog.h"
#include "frame/module_state.h"
#include "stats/stats.h"

/* Both ends belong to the window; an end below the start (unsigned) means
** the window runs across midnight. */
static bool delay_window_open(uint16_t time) {
    if (state.window_end >= state.window_start)
        return time >= state.window_start && time <= state.window_end;
    return time >= state.window_start || time <= state.window_end;
}

/* A current channel the host does not have is no guarded channel: the host
** never calls us so, and reading its number would go past the table. */
static bool current_on_guarded_channel(void) {
    if (current_channel < 0 || current_channel >= channel_count)
        return false;
    uint16_t number = channel_numbers[current_channel];
    return number >= state.first_guarded && number <= state.last_guarded;
}

/* The first rule that applies decides. */
int16_t logon_allowed(uint16_t bump_date, uint16_t bump_time) {
    if (current_holds_key(state.exempt_key))
        return 1;
    if (!current_on_guarded_channel())
        return 1;
    until_moment until = until_of(bump_date, bump_time);
    uint16_t today_date = today();
    uint16_t now_time = now();
    if (today_date > until.date)
        return 1;
    if (!delay_window_open(now_time))
        return 1;
    if (today_date == until.date && now_time >= until.time)
        return 1;
    return 0;
}

/*
** A log-on that may go ahead deletes the record whatever the reason, so a
** user let in once (off the guarded range, window closed) is free for good.
** A delayed one keeps it. With flag 0x00800000 the module tells the caller
** and hangs up itself; otherwise message 38 goes to the host, which refuses
** him on our zero result.
*/
int16_t check_logon_delay(void) {
    const char* user_id = current_account->user_id;
    use_data_file(state.bumped_file);
    bumped_record record;
    if (!read_bumped_record(user_id, &record)) {
        restore_data_file();
        return 0;
    }
    if (logon_allowed(record.bump_date, record.bump_time)) {
        delete_record();
        restore_data_file();
        return 0;
    }
    uint16_t today_date = today();
    uint16_t now_time = now();
    moment_texts texts;
    make_moment_texts(&texts, until_of(record.bump_date, record.bump_time), today_date, now_time);
    if (state.audit_on_delay)
        audit_entry("Quellan delayed Log-on", "User-ID: %s", user_id);
    if (state.event_log_on)
        write_log_entry(user_id, LOG_DELAYED);
    count_event(user_id, DELAY);
    select_config(state.config);
    compose_message(37, texts.until_date, texts.until_time);
    if (current_flags & FLAG_SELF_DISCONNECT) {
        compose_message(38, texts.today, texts.now);
        send_to_current();
        hang_up(current_channel);
    } else {
        relay_message(38, texts.today, texts.now);
    }
    restore_config();
    restore_data_file();
    return 1;
}

/* The output goes out through the other-user channel, which is left on the
** current user's own; current_channel is put back as it was. */
void send_to_current(void) {
    int16_t noted = current_channel;
    other_channel = noted;
    send_output_to_other();
    current_channel = noted;
}
