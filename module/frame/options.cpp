/*
** The options are read once, at start-up, in a fixed order: the host's
** readers report a bad option by number as they meet it, so the order in
** which they are asked is part of what a sysop sees.
*/
#include "frame/options.h"

#include "frame/module_state.h"

void read_key_options(void) {
    state.exempt_key = option_text(2);
    state.watcher_key = option_text(3);
}

void read_remaining_options(void) {
    state.reserve = static_cast<int16_t>(option_number(15, 0, 255));
    state.poll_interval = static_cast<int16_t>(option_number(16, 20, 300));
    state.first_guarded = static_cast<uint16_t>(option_channel(17, 0, 255));
    state.last_guarded = static_cast<uint16_t>(option_channel(18, 0, 255));
    state.warning_period = static_cast<int16_t>(option_number(19, 10, 120));
    state.beep_on_warning = option_yes_no(20);
    state.audit_on_warning = option_yes_no(21);
    state.audit_on_bump = option_yes_no(22);
    state.audit_on_delay = option_yes_no(26);
    state.window_start = decode_time(option_text(24));
    state.window_end = decode_time(option_text(25));
    state.delay_period = static_cast<int16_t>(option_number(23, 0, 7200));
    for (int16_t k = 0; k < CATEGORY_COUNT; k++)
        state.category_keys[k] = option_text(static_cast<int16_t>(4 + k));
    state.event_log_on = option_yes_no(27);
    state.event_log_file = option_text(28);
    state.logons_report_on = option_yes_no(30);
    state.warnings_report_on = option_yes_no(31);
    state.bumps_report_on = option_yes_no(32);
    state.delays_report_on = option_yes_no(33);
    state.report_file = option_text(29);
}
