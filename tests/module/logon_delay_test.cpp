/* The log-on delay check: who is kept out, and what a delayed caller gets. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "delay/delay.h"
#include "module/module_state.h"
#include "tests/module_support/module_board.h"

using namespace qtest;
using wgs::event_type;

namespace {

uint16_t date_of(wgs::clock_seconds t) {
    wgs::civil_time c = wgs::to_civil(t);
    return packed_date(c.year, c.month, c.day);
}

uint16_t time_of(wgs::clock_seconds t) {
    wgs::civil_time c = wgs::to_civil(t);
    return packed_time(c.hour, c.minute, c.second);
}

/* Guarded range 1..4 of eight lines; the window open all day unless a case
** says otherwise. */
board_spec delay_spec(wgs::clock_seconds clock, int delay, const char* window_start,
                      const char* window_end, uint32_t flags = 0,
                      std::vector<std::string> keys = {"GUEST"}) {
    board_spec spec;
    spec.clock = clock;
    spec.options = {{17, "1"}, {18, "4"}, {15, "1"}, {23, std::to_string(delay)},
                    {24, toml_text(window_start)}, {25, toml_text(window_end)}};
    spec.accounts = {account("Bea", keys, flags)};
    return spec;
}

bool refused(const module_board& board) {
    return !board.events_of(event_type::refused).empty();
}

struct delay_case {
    const char* name;
    wgs::clock_seconds bumped, logon;
    int delay = 1800;
    const char* window_start = "00:00:00";
    const char* window_end = "23:59:58";
    uint16_t channel = 1;
    std::vector<std::string> keys = {"GUEST"};
    bool delayed = false;
};

delay_case make(const char* name, wgs::clock_seconds bumped, wgs::clock_seconds logon,
                bool delayed) {
    delay_case c;
    c.name = name;
    c.bumped = bumped;
    c.logon = logon;
    c.delayed = delayed;
    return c;
}

delay_case with_window(delay_case c, const char* start, const char* end) {
    c.window_start = start;
    c.window_end = end;
    return c;
}

delay_case with_delay(delay_case c, int delay) {
    c.delay = delay;
    return c;
}

const wgs::clock_seconds eight_pm = at(1997, 6, 14, 20, 0, 0);

std::vector<delay_case> delay_cases() {
    delay_case exempt = make("exempt_key", eight_pm, eight_pm + 600, false);
    exempt.keys = {"GUEST", "EXEMPT"};
    delay_case off_range = make("channel_outside_range", eight_pm, eight_pm + 600, false);
    off_range.channel = 6;
    const wgs::clock_seconds half_eleven = at(1997, 6, 14, 23, 30, 0);
    const wgs::clock_seconds ten_to_six = at(1997, 6, 14, 5, 50, 0);
    return {
        make("within_the_delay", eight_pm, eight_pm + 600, true),
        exempt,
        off_range,
        make("day_after_the_until_date", at(1997, 6, 12, 20, 0, 0), eight_pm + 600, false),
        with_window(make("window_closed", eight_pm, eight_pm + 600, false), "22:00:00", "23:00:00"),
        with_window(make("window_across_midnight_before_end", ten_to_six, ten_to_six + 300, true),
                    "22:00:00", "06:00:00"),
        with_window(make("window_across_midnight_end_included", ten_to_six, ten_to_six + 600, true),
                    "22:00:00", "06:00:00"),
        with_window(make("window_across_midnight_closed_after_end", ten_to_six, ten_to_six + 602,
                         false),
                    "22:00:00", "06:00:00"),
        with_window(make("window_across_midnight_start_included", at(1997, 6, 14, 21, 50, 0),
                         at(1997, 6, 14, 22, 0, 0), true),
                    "22:00:00", "06:00:00"),
        with_window(make("window_of_one_instant_open", eight_pm, eight_pm + 600, true),
                    "20:10:00", "20:10:00"),
        with_window(make("window_of_one_instant_closed", eight_pm, eight_pm + 602, false),
                    "20:10:00", "20:10:00"),
        with_delay(make("until_time_reached", eight_pm, eight_pm + 600, false), 600),
        with_delay(make("no_delay_at_the_bump_time", eight_pm, eight_pm, false), 0),
        with_delay(make("past_midnight_same_day", half_eleven, at(1997, 6, 14, 23, 50, 0), true),
                   3600),
        with_delay(make("past_midnight_next_day_before_until", half_eleven,
                        at(1997, 6, 15, 0, 20, 0), true),
                   3600),
        with_delay(make("past_midnight_next_day_at_until", half_eleven, at(1997, 6, 15, 0, 30, 0),
                        false),
                   3600),
    };
}

class LogonAllowed : public ::testing::TestWithParam<delay_case> {};

/* A delayed log-on keeps the record; an allowed one deletes it, whatever
** made it allowed. */
TEST_P(LogonAllowed, DecidesByKeyRangeDateWindowAndUntilTime) {
    const delay_case& c = GetParam();
    module_board board(delay_spec(c.logon, c.delay, c.window_start, c.window_end, 0, c.keys));
    board.insert_bumped_record("Bea", date_of(c.bumped), time_of(c.bumped));
    board.logon("Bea", c.channel);
    EXPECT_EQ(refused(board), c.delayed);
    EXPECT_EQ(board.bumped_record_of("Bea").has_value(), c.delayed);
    EXPECT_EQ(board.counted(DELAYS, 1), c.delayed ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Delay, LogonAllowed, ::testing::ValuesIn(delay_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

TEST(Delay, AUserWithoutARecordIsLetInWithNothingWritten) {
    module_board board(delay_spec(eight_pm, 1800, "00:00:00", "23:59:58"));
    board.logon("Bea", 1);
    EXPECT_FALSE(refused(board));
    EXPECT_EQ(board.events_of(event_type::logon).size(), 1u);
    EXPECT_TRUE(board.outputs_to("Bea").empty());
    EXPECT_EQ(board.audit_titles(), std::vector<std::string>{"Orvimax Quellan 1.0D"});
    EXPECT_EQ(board.counted(DELAYS, 1), 0u);
}

/* Let in once off the guarded range, free on a guarded line afterwards. */
TEST(Delay, ARecordDeletedByAnAllowedLogonDelaysNoMore) {
    module_board board(delay_spec(eight_pm + 600, 1800, "00:00:00", "23:59:58"));
    board.insert_bumped_record("Bea", date_of(eight_pm), time_of(eight_pm));
    board.logon("Bea", 6);
    board.logoff("Bea");
    board.logon("Bea", 1);
    EXPECT_FALSE(refused(board));
    EXPECT_EQ(board.events_of(event_type::logon).size(), 2u);
}

/* Without flag 0x00800000 the host refuses him with what we left: message
** 37 in the output buffer and the relayed 38. With it, the module sends
** both itself and hangs up. Either way one output, no hang-up event (the
** host never lets a refused caller on), one DELAY and one audit entry. */
TEST(Delay, ADelayedCallerIsToldUntilWhenAndRefused) {
    for (uint32_t flags : {0u, FLAG_SELF_DISCONNECT}) {
        SCOPED_TRACE(flags);
        module_board board(delay_spec(eight_pm + 600, 1800, "00:00:00", "23:59:58", flags));
        board.insert_bumped_record("Bea", date_of(eight_pm), time_of(eight_pm));
        wgs::host_trace(true);
        board.logon("Bea", 1);
        std::vector<std::string> calls = wgs::host_traced_calls();
        wgs::host_trace(false);
        auto called = [&](const char* name) {
            return std::find(calls.begin(), calls.end(), name) != calls.end();
        };
        EXPECT_EQ(called("relay_message"), flags == 0);
        EXPECT_EQ(called("hang_up"), flags != 0);

        std::vector<wgs::event> told = board.outputs_to("Bea");
        ASSERT_EQ(told.size(), 1u);
        ASSERT_EQ(told[0].messages.size(), 2u);
        EXPECT_EQ(told[0].messages[0].number, 37);
        EXPECT_EQ(told[0].messages[0].args, (std::vector<std::string>{"06/14/97", "20:30:00"}));
        EXPECT_EQ(told[0].messages[1].number, 38);
        EXPECT_EQ(told[0].messages[1].args, (std::vector<std::string>{"06/14/97", "20:10:00"}));
        std::vector<wgs::event> refusals = board.events_of(event_type::refused);
        ASSERT_EQ(refusals.size(), 1u);
        EXPECT_EQ(refusals[0].by, "vector");
        EXPECT_TRUE(board.events_of(event_type::hangup).empty());
        std::vector<wgs::event> audits = board.events_of(event_type::audit);
        ASSERT_EQ(audits.size(), 2u);
        EXPECT_EQ(audits[1].title, "Quellan delayed Log-on");
        EXPECT_EQ(audits[1].detail, "User-ID: Bea");
        EXPECT_EQ(board.counted(DELAYS, 1), 1u);
        EXPECT_EQ(board.counted(LOGONS, 1), 0u);
    }
}

/* A bump with no delay, then the clock set back a day by a new start of
** the host on the same data directory: the log-on comes before the until
** date and is delayed. */
TEST(Delay, NoDelayStillDelaysALogonBeforeTheBumpDate) {
    board_spec spec = delay_spec(eight_pm, 0, "00:00:00", "23:59:58");
    spec.options.push_back({16, "20"});
    spec.options.push_back({15, "3"});
    module_board board(spec);
    board.logon("Bea", 1);
    board.wait(80);
    ASSERT_EQ(board.events_of(event_type::hangup).size(), 1u);
    board.restart(eight_pm - 86400);
    board.clear_events();
    board.logon("Bea", 1);
    EXPECT_TRUE(refused(board));
}

/* A channel index the host does not have is treated as off the guarded
** range instead of being read past the channel table. */
TEST(Delay, LogonAllowedWithoutAValidCurrentChannelAllows) {
    module_board board(delay_spec(eight_pm + 600, 1800, "00:00:00", "23:59:58"));
    board.logon("Bea", 1);
    current_account = account_of(0);
    for (int16_t index : {int16_t(-1), int16_t(8)}) {
        current_channel = index;
        EXPECT_EQ(logon_allowed(date_of(eight_pm), time_of(eight_pm)), 1) << index;
    }
    current_channel = 0;
    EXPECT_EQ(logon_allowed(date_of(eight_pm), time_of(eight_pm)), 0);
    current_channel = -1;
    current_account = nullptr;
}
