/*
** The virtual clock, the module timers and the host's daily call. Moving
** the clock to t runs everything due up to and including t, in due order;
** a daily call goes ahead of module timers due in the same second, and
** timers due together run in the order they were scheduled.
*/
#include <fmt/format.h>

#include "runtime/runtime_internal.h"

namespace wgs {

namespace {

const clock_seconds day_seconds = 86400;

/* What a packed date can hold. */
const clock_seconds earliest = from_civil({1980, 1, 1, 0, 0, 0});
const clock_seconds latest = from_civil({2107, 12, 31, 23, 59, 59});

/* A module routine run by the host with no user being served. */
void run_unattended(const std::string& routine, void_routine call) {
    const user_context saved = save_context();
    serve_nobody();
    call_module(routine, call);
    discard_leftovers();
    act_on_hangups();
    restore_context(saved);
}

void daily_call() {
    emit(new_event(event_type::daily));
    for (const auto& m : state().modules)
        if (m.descriptor->slot7) run_unattended(slot_name(7, m), m.descriptor->slot7);
}

/* The clock moves only forward, and weights follow it before anything runs. */
void set_clock(clock_seconds t) {
    state().clock = t;
    refresh_weights();
}

}  // namespace

void check_clock_range(clock_seconds t) {
    if (t < earliest || t > latest)
        throw bad_input(fmt::format("the clock reads {}; the host keeps dates from 1980-01-01 to 2107-12-31",
                                    clock_text(t)));
}

void plan_daily() {
    runtime& r = state();
    if (!r.setup.daily_at) return;
    clock_seconds next = r.clock - r.clock % day_seconds + *r.setup.daily_at;
    if (next <= r.clock) next += day_seconds;
    r.next_daily = next;
}

clock_seconds host_clock() { return state().clock; }

void host_advance_to(clock_seconds t) {
    require_running();
    runtime& r = state();
    if (t < r.clock)
        throw bad_input(fmt::format("the clock cannot go back from {} to {}", clock_text(r.clock), clock_text(t)));
    check_clock_range(t);
    for (;;) {
        const bool daily_due = r.next_daily && *r.next_daily <= t;
        const bool timer_due = !r.timers.empty() && r.timers.top().due <= t;
        if (daily_due && (!timer_due || *r.next_daily <= r.timers.top().due)) {
            set_clock(*r.next_daily);
            *r.next_daily += day_seconds;
            daily_call();
        } else if (timer_due) {
            const timer due = r.timers.top();
            r.timers.pop();
            set_clock(due.due);
            run_unattended("timer routine", due.routine);
        } else {
            break;
        }
    }
    set_clock(t);
    retry_kept_writes();
}

void host_daily() {
    require_running();
    daily_call();
}

/* Nobody is logged off and nothing pending runs after the shutdown. */
void host_shutdown() {
    require_running();
    runtime& r = state();
    emit(new_event(event_type::shutdown));
    for (const auto& m : r.modules)
        if (m.descriptor->slot9) {
            call_module(slot_name(9, m), m.descriptor->slot9);
            discard_leftovers();
        }
    r.shut_down = true;
    report_lost_writes();
    /* A throwaway board's files are whole once the host is down. */
    write_out_files();
    r.timers = {};
    r.hangups.clear();
}

}  // namespace wgs

/* A negative delay is taken as none: the routine is due now. */
void schedule_once(int32_t seconds, void_routine routine) {
    wgs::trace("schedule_once");
    wgs::runtime& r = wgs::state();
    if (!routine) return;
    r.timers.push({r.clock + std::max<int32_t>(seconds, 0), r.next_sequence++, routine});
}
