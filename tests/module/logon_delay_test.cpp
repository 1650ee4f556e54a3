/* The log-on delay check: who is kept out, and what a delayed caller gets. */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "delay/delay.h"
#include "frame/module_state.h"
#include "tests/module/support/module_board.h"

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
board_plan delay_plan(wgs::clock_seconds clock, int delay, const char* window_start,
                      const char* window_end, uint32_t flags = 0,
                      std::vector<std::string> keys = {"GUEST"}, const char* first_guarded = "1",
                      const char* last_guarded = "4") {
    board_plan plan;
    plan.clock = clock;
    plan.options = {{17, first_guarded}, {18, last_guarded}, {15, "1"}, {23, std::to_string(delay)},
                    {24, toml_text(window_start)}, {25, toml_text(window_end)}};
    plan.accounts = {account("Bea", keys, flags)};
    return plan;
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
    const char* first_guarded = "1";
    const char* last_guarded = "4";
    std::vector<std::string> keys = {"GUEST"};
    bool delayed = false;
};

/* A failing case is named, not dumped as bytes. */
void PrintTo(const delay_case& c, std::ostream* os) {
    *os << c.name;
}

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
    delay_case below_range = make("channel_below_range", eight_pm, eight_pm + 600, false);
    below_range.first_guarded = "3";
    delay_case range_start = make("first_guarded_channel_included", eight_pm, eight_pm + 600, true);
    range_start.first_guarded = "3";
    range_start.channel = 3;
    delay_case range_end = make("last_guarded_channel_included", eight_pm, eight_pm + 600, true);
    range_end.channel = 4;
    const wgs::clock_seconds half_eleven = at(1997, 6, 14, 23, 30, 0);
    const wgs::clock_seconds ten_to_six = at(1997, 6, 14, 5, 50, 0);
    return {
        make("within_the_delay", eight_pm, eight_pm + 600, true),
        exempt,
        off_range,
        below_range,
        range_start,
        range_end,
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
        /* The clock set back: a log-on dated before the bump is still inside the delay. */
        with_delay(make("no_delay_clock_set_back_a_day", eight_pm + 86400, eight_pm + 600, true), 0),
        with_delay(make("no_delay_before_the_bump_time", eight_pm + 600, eight_pm, true), 0),
        /* From 2044 on a packed date has bit 15 set; only an unsigned test orders these. */
        make("day_after_the_until_date_across_2044", at(2043, 12, 30, 20, 0, 0),
             at(2044, 1, 1, 20, 10, 0), false),
        with_delay(make("until_date_in_2044_not_yet_reached", at(2043, 12, 31, 23, 30, 0),
                        at(2043, 12, 31, 23, 50, 0), true),
                   3600),
    };
}

class LogonAllowed : public ::testing::TestWithParam<delay_case> {};

/* A delayed log-on keeps the record; an allowed one deletes it, whatever
** made it allowed. */
TEST_P(LogonAllowed, DecidesByKeyRangeDateWindowAndUntilTime) {
    const delay_case& c = GetParam();
    module_board board(delay_plan(c.logon, c.delay, c.window_start, c.window_end, 0, c.keys,
                                  c.first_guarded, c.last_guarded));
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
    module_board board(delay_plan(eight_pm, 1800, "00:00:00", "23:59:58"));
    board.logon("Bea", 1);
    EXPECT_FALSE(refused(board));
    EXPECT_EQ(board.events_of(event_type::logon).size(), 1u);
    EXPECT_TRUE(board.outputs_to("Bea").empty());
    EXPECT_EQ(board.audit_titles(), std::vector<std::string>{"Orvimax Quellan 1.0D"});
    EXPECT_EQ(board.counted(DELAYS, 1), 0u);
}

/* Let in once off the guarded range, free on a guarded line afterwards. */
TEST(Delay, ARecordDeletedByAnAllowedLogonDelaysNoMore) {
    module_board board(delay_plan(eight_pm + 600, 1800, "00:00:00", "23:59:58"));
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
        module_board board(delay_plan(eight_pm + 600, 1800, "00:00:00", "23:59:58", flags));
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
    board_plan plan = delay_plan(eight_pm, 0, "00:00:00", "23:59:58");
    plan.options.push_back({16, "20"});
    plan.options.push_back({15, "3"});
    module_board board(plan);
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
    module_board board(delay_plan(eight_pm + 600, 1800, "00:00:00", "23:59:58"));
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

/* Message 37 carries the until moment worked out from the record, message 38
** the moment of the log-on. */
TEST(Delay, TheDelayedCallerIsToldTheUntilMomentAndNow) {
    struct told_case {
        const char* name;
        wgs::clock_seconds bumped, logon;
        int delay;
        std::vector<std::string> until, now;
    };
    const told_case cases[] = {
        {"past_midnight_on_the_bump_day", at(1997, 6, 14, 23, 30, 0), at(1997, 6, 14, 23, 50, 0),
         3600, {"06/15/97", "00:30:00"}, {"06/14/97", "23:50:00"}},
        {"past_midnight_on_the_next_day", at(1997, 6, 14, 23, 30, 0), at(1997, 6, 15, 0, 20, 0),
         3600, {"06/15/97", "00:30:00"}, {"06/15/97", "00:20:00"}},
        {"longest_delay_into_the_new_year", at(1997, 12, 31, 23, 0, 0), at(1998, 1, 1, 0, 59, 58),
         7200, {"01/01/98", "01:00:00"}, {"01/01/98", "00:59:58"}},
        {"no_delay_clock_set_back", at(1997, 6, 15, 20, 0, 0), at(1997, 6, 14, 20, 10, 0), 0,
         {"06/15/97", "20:00:00"}, {"06/14/97", "20:10:00"}},
    };
    for (const told_case& c : cases) {
        SCOPED_TRACE(c.name);
        module_board board(delay_plan(c.logon, c.delay, "00:00:00", "23:59:58"));
        board.insert_bumped_record("Bea", date_of(c.bumped), time_of(c.bumped));
        board.logon("Bea", 1);
        std::vector<wgs::event> told = board.outputs_to("Bea");
        ASSERT_EQ(told.size(), 1u);
        ASSERT_EQ(told[0].messages.size(), 2u);
        EXPECT_EQ(told[0].messages[0].args, c.until);
        EXPECT_EQ(told[0].messages[1].args, c.now);
    }
}

/* Options 26 and 27 decide the audit entry and the event log line apart;
** the DELAY is counted whatever they say. */
TEST(Delay, AuditAndEventLogFollowTheirOptions) {
    const std::string logged =
        "Bea log-on attempt delayed by Quellan - Date: 06/14/97 Time: 20:10:00.\n";
    for (bool audit : {false, true}) {
        for (bool log : {false, true}) {
            SCOPED_TRACE(std::string("audit ") + (audit ? "on" : "off") + ", log " + (log ? "on" : "off"));
            board_plan plan = delay_plan(eight_pm + 600, 1800, "00:00:00", "23:59:58");
            plan.options.push_back({26, audit ? "true" : "false"});
            plan.options.push_back({27, log ? "true" : "false"});
            module_board board(plan);
            board.insert_bumped_record("Bea", date_of(eight_pm), time_of(eight_pm));
            board.clear_events();
            board.logon("Bea", 1);
            ASSERT_TRUE(refused(board));
            const std::vector<std::string> expected_audits =
                audit ? std::vector<std::string>{"Quellan delayed Log-on"} : std::vector<std::string>{};
            EXPECT_EQ(board.audit_titles(), expected_audits);
            const std::string event_log = board.data_file("quellans.log").value_or("");
            EXPECT_EQ(event_log.size() >= logged.size() &&
                          event_log.compare(event_log.size() - logged.size(), logged.size(), logged) == 0,
                      log)
                << event_log;
            EXPECT_EQ(board.counted(DELAYS, 1), 1u);
        }
    }
}

/* The bumped-user file is current for the look-up and the deletion and
** given back on every way out; the message source is given back before it.
** The inner use/read/restore is count_event's look-up in the account file;
** an allowed log-on's slot 1 counts a LOGON the same way afterwards. */
TEST(Delay, EveryWayOutGivesBackTheFileAndTheMessageSource) {
    struct path_case {
        const char* name;
        bool record;
        wgs::clock_seconds bumped;
        uint32_t flags;
        std::vector<std::string> calls;
    };
    const std::vector<std::string> count = {"use_data_file", "read_by_key", "restore_data_file"};
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const path_case cases[] = {
        {"no_record", false, eight_pm, 0,
         join({"use_data_file", "read_by_key", "restore_data_file"}, count)},
        {"allowed", true, eight_pm - 3600, 0,
         join({"use_data_file", "read_by_key", "delete_record", "restore_data_file"}, count)},
        {"delayed_and_relayed", true, eight_pm, 0,
         join(join({"use_data_file", "read_by_key"}, count),
              {"select_config", "compose_message", "relay_message", "restore_config",
               "restore_data_file"})},
        {"delayed_and_hung_up", true, eight_pm, FLAG_SELF_DISCONNECT,
         join(join({"use_data_file", "read_by_key"}, count),
              {"select_config", "compose_message", "compose_message", "send_output_to_other",
               "hang_up", "restore_config", "restore_data_file"})},
    };
    const std::vector<std::string> watched = {"use_data_file", "read_by_key", "delete_record",
                                              "restore_data_file", "select_config", "restore_config",
                                              "compose_message", "relay_message",
                                              "send_output_to_other", "hang_up"};
    for (const path_case& c : cases) {
        SCOPED_TRACE(c.name);
        module_board board(delay_plan(eight_pm + 600, 1800, "00:00:00", "23:59:58", c.flags));
        if (c.record)
            board.insert_bumped_record("Bea", date_of(c.bumped), time_of(c.bumped));
        wgs::host_trace(true);
        board.logon("Bea", 1);
        std::vector<std::string> calls;
        for (const std::string& call : wgs::host_traced_calls())
            if (std::find(watched.begin(), watched.end(), call) != watched.end())
                calls.push_back(call);
        wgs::host_trace(false);
        EXPECT_EQ(calls, c.calls);
    }
}

/* A record with every date and time bit set (no real month, hour 31) is
** taken as it stands: a bump "in the future" that keeps him out while the
** window is open, with no read outside a table on the way. */
TEST(Delay, ADamagedRecordIsWeighedWithoutHarm) {
    module_board board(delay_plan(eight_pm, 1800, "00:00:00", "23:59:58"));
    board.insert_bumped_record("Bea", 0xffff, 0xffff);
    board.logon("Bea", 1);
    EXPECT_TRUE(refused(board));
    EXPECT_EQ(board.message_numbers_to("Bea"), (std::vector<int>{37, 38}));
}
