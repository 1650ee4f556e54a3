/* Timers, the daily call and shutdown on the virtual clock. */
#include "tests/host/runtime/runtime_fixture.h"

namespace rtest {
namespace {

using strings = std::vector<std::string>;

// Timers are scheduled from a scripted module's start-up, the clock is moved by host_advance_to,
// and what ran is compared with the expected order and times. One advance may pass several due
// times; the host stops at each in turn, so a routine sees its own due time on the clock and not
// the target. The daily call and shutdown are checked against pending timers in the same way.
// Entries in called give the routine and then the current user, with a dash when there is none.
class clock_and_timers : public runtime_test {};

// Shared by the tests of this file and not emptied between them, so a test clears it before it
// counts on the contents.
std::vector<std::pair<std::string, wgs::clock_seconds>> ran;

void record_run(const std::string& what) { ran.emplace_back(what, wgs::host_clock()); }

TEST_F(clock_and_timers, timers_run_in_due_order_ties_in_scheduling_order_at_their_due_time) {
    ran.clear();
    // Neither a channel nor the -1 for no channel, so the check below also proves that the timer
    // wrote to it.
    int16_t channel_inside = -2;
    timer_action[0] = [] { record_run("a"); };
    timer_action[1] = [] { record_run("b"); };
    timer_action[2] = [&] {
        record_run("c");
        channel_inside = current_channel;
        // The delay counts from the clock as the timer sees it, t0 + 30. The new timer is due at
        // t0 + 35, the very target of the advance under way, and must still run within it.
        schedule_once(5, timer_routine<3>);
    };
    timer_action[3] = [] { record_run("d"); };
    script s;
    s.init = [] {
        schedule_once(30, timer_routine<0>);
        schedule_once(10, timer_routine<1>);
        schedule_once(30, timer_routine<2>);
    };
    setup.brackets = wgs::bracket_check::audit;
    start_and_load(s);
    const wgs::clock_seconds t0 = wgs::host_clock();
    wgs::host_logon("ALICE", 1);

    wgs::host_advance_to(t0 + 35);

    const std::vector<std::pair<std::string, wgs::clock_seconds>> expected{
        {"b", t0 + 10}, {"a", t0 + 30}, {"c", t0 + 30}, {"d", t0 + 35}};
    EXPECT_EQ(ran, expected);
    // ALICE is on-line, but a timer belongs to no caller and runs without a current channel.
    EXPECT_EQ(channel_inside, -1);
    EXPECT_EQ(wgs::host_clock(), t0 + 35);
}

TEST_F(clock_and_timers, a_timer_due_after_the_target_waits_and_negative_delay_is_now) {
    script s;
    s.init = [] {
        schedule_once(61, timer_routine<0>);
        schedule_once(-5, timer_routine<1>);
    };
    start_and_load(s);
    const wgs::clock_seconds t0 = wgs::host_clock();
    // An advance of no seconds is allowed and is enough for a timer that is already due.
    wgs::host_advance_to(t0);
    EXPECT_EQ(called, (strings{"timer1 -"}));
    // One second short of the delay of 61; the next advance reaches the due time exactly, which
    // counts as due.
    wgs::host_advance_to(t0 + 60);
    EXPECT_EQ(called, (strings{"timer1 -"}));
    wgs::host_advance_to(t0 + 61);
    EXPECT_EQ(called, (strings{"timer1 -", "timer0 -"}));
}

TEST_F(clock_and_timers, output_left_by_a_timer_is_discarded) {
    timer_action[0] = [] {
        append_output("nobody reads this");
        // Even with a user selected, text that the timer doesn't send itself must not reach him.
        other_channel = 0;
    };
    script s;
    s.init = [] { schedule_once(1, timer_routine<0>); };
    start_and_load(s);
    wgs::host_logon("ALICE", 1);
    events.clear();
    wgs::host_advance_to(wgs::host_clock() + 1);
    EXPECT_TRUE(events.empty());
    append_output("x");   /* the buffer was emptied: only this goes */
    other_channel = 0;
    send_output_to_other();
    EXPECT_EQ(transcript(), (strings{"output 1 ALICE x"}));
}

TEST_F(clock_and_timers, daily_call_falls_due_ahead_of_a_timer_in_the_same_second_and_not_at_the_start) {
    setup.start = at(1997, 6, 14, 23, 59, 0);
    // Counted in seconds from midnight, so the first call is due 60 seconds after the start, in
    // the same second as the timer.
    setup.daily_at = 0;
    timer_action[0] = [] { record_run("timer"); };
    script s;
    s.init = [] { schedule_once(60, timer_routine<0>); };
    s.slot7 = [] { record_run("slot7"); };
    start_and_load(s);
    ran.clear();
    events.clear();

    // Two midnights are passed in one advance, and each gets its own daily call; the timer runs
    // once, after the first.
    wgs::host_advance_to(at(1997, 6, 16, 0, 0, 0));

    const std::vector<std::pair<std::string, wgs::clock_seconds>> expected{
        {"slot7", at(1997, 6, 15, 0, 0, 0)}, {"timer", at(1997, 6, 15, 0, 0, 0)}, {"slot7", at(1997, 6, 16, 0, 0, 0)}};
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(transcript(), (strings{"daily", "daily"}));
}

TEST_F(clock_and_timers, daily_at_the_starting_instant_waits_a_day) {
    setup.start = at(1997, 6, 14, 6, 0, 0);
    // 21600 seconds, exactly the time of day at which the host starts. The start itself doesn't
    // count as a crossing, so the first call is due 24 hours later.
    setup.daily_at = 6 * 3600;
    start_and_load({});
    wgs::host_advance_to(at(1997, 6, 15, 5, 59, 59));
    EXPECT_TRUE(events_of(wgs::event_type::daily).empty());
    wgs::host_advance_to(at(1997, 6, 15, 6, 0, 0));
    EXPECT_EQ(events_of(wgs::event_type::daily).size(), 1u);
}

TEST_F(clock_and_timers, shutdown_calls_slot_9_drops_timers_and_ends_the_host) {
    script s;
    s.init = [] { schedule_once(10, timer_routine<0>); };
    // A hang-up asked for during shutdown is not carried out: no hangup event follows and ALICE's
    // channel keeps status 2.
    s.slot9 = [] { hang_up(0); };
    start_and_load(s);
    wgs::host_logon("ALICE", 1);
    events.clear();
    called.clear();

    wgs::host_shutdown();

    EXPECT_EQ(transcript(), (strings{"shutdown"}));
    EXPECT_EQ(called, (strings{"slot9 -"}));
    EXPECT_TRUE(wgs::host_is_shut_down());
    EXPECT_EQ(channel_record_of(0)->status, 2);
    // The target lies past the timer's due time of 10 seconds, so if the host still moved its
    // clock, timer0 would turn up in called.
    EXPECT_THROW(wgs::host_advance_to(wgs::host_clock() + 20), wgs::bad_input);
    EXPECT_THROW(wgs::host_logoff("ALICE"), wgs::bad_input);
    EXPECT_EQ(called, (strings{"slot9 -"}));
}

TEST_F(clock_and_timers, host_daily_is_the_event_then_slot_7) {
    script s;
    s.slot7 = [] { audit_entry("report", "written"); };
    start_and_load(s);
    events.clear();
    wgs::host_daily();
    EXPECT_EQ(transcript(), (strings{"daily", "audit report | written"}));
}

TEST_F(clock_and_timers, the_clock_does_not_go_back_nor_leave_the_packed_date_range) {
    start_and_load({});
    const wgs::clock_seconds t0 = wgs::host_clock();
    EXPECT_THROW(wgs::host_advance_to(t0 - 1), wgs::bad_input);
    // A packed date holds the year as seven bits counted from 1980, so 1980 + 127 = 2107 is the
    // last year it can show.
    EXPECT_THROW(wgs::host_advance_to(at(2108, 1, 1, 0, 0, 0)), wgs::bad_input);
    // A refused move must leave the clock untouched.
    EXPECT_EQ(wgs::host_clock(), t0);
    for (wgs::clock_seconds bad : {at(1979, 12, 31, 23, 59, 59), at(2108, 1, 1, 0, 0, 0)}) {
        setup.start = bad;
        EXPECT_THROW(start(), wgs::bad_input);
    }
}

}  // namespace
}  // namespace rtest
