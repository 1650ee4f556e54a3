/* The warning, the bump, and the notice to watchers. */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "frame/module_state.h"
#include "frame/text_copy.h"
#include "tests/module/support/module_board.h"
#include "watch/watch.h"

using namespace qtest;
using wgs::event_type;

namespace {

const wgs::clock_seconds evening = at(1997, 6, 14, 20, 0, 0);

/* Guarded range 1..2 with reserve 1, so one busy guarded line starts a
** search; polls every 20 seconds, the bump 10 seconds after the warning
** (before the next tick could warn again). Dora (DEMO) is the only
** candidate; Pat holds the other guarded line. */
board_plan evening_plan(std::vector<std::pair<int, std::string>> more_options = {}) {
    board_plan plan;
    plan.clock = evening;
    plan.options = {{17, "1"}, {18, "2"}, {15, "1"}, {16, "20"}, {19, "10"}, {23, "1800"}};
    plan.options.insert(plan.options.end(), more_options.begin(), more_options.end());
    plan.accounts = {account("Dora", {"DEMO"}), account("Pat"),
                     account("Wes", {"WATCHER"}), account("Wyn", {"WATCHER"}),
                     account("Walt", {"WATCHER"})};
    return plan;
}

std::vector<wgs::message_use> messages_of(const std::vector<wgs::event>& outputs) {
    std::vector<wgs::message_use> all;
    for (const wgs::event& e : outputs)
        all.insert(all.end(), e.messages.begin(), e.messages.end());
    return all;
}

void expect_message(const wgs::message_use& m, int number, std::vector<std::string> args) {
    EXPECT_EQ(m.number, number);
    EXPECT_EQ(m.args, args) << "message " << number;
}

}  // namespace

TEST(Warning, PutsOneBellAheadOfTheMessageWhenBeepIsOn) {
    std::string with_beep, without_beep;
    for (bool beep : {true, false}) {
        module_board board(evening_plan({{20, beep ? "true" : "false"}}));
        board.logon("Dora", 1);
        board.wait(20);
        std::vector<wgs::event> told = board.outputs_to("Dora");
        ASSERT_EQ(told.size(), 1u);
        ASSERT_EQ(told[0].messages.size(), 1u);
        expect_message(told[0].messages[0], 35, {"10"});
        (beep ? with_beep : without_beep) = told[0].text;
    }
    ASSERT_FALSE(without_beep.empty());
    EXPECT_NE(without_beep[0], '\a');
    EXPECT_EQ(with_beep, "\a" + without_beep);
}

TEST(Warning, SendBeepsAppendsOneBellPerCountAndNothingBelowOne) {
    module_board board(evening_plan());
    for (int16_t n : {-1, 0, 3}) {
        wgs::host_trace(true);
        send_beeps(n);
        std::vector<std::string> calls = wgs::host_traced_calls();
        wgs::host_trace(false);
        EXPECT_EQ(calls, std::vector<std::string>(n > 0 ? n : 0, "append_output")) << n;
    }
}

TEST(Bump, TellsRecordsHangsUpAndAnnouncesTheVictim) {
    module_board board(evening_plan());
    board.logon("Dora", 1);
    board.logon("Pat", 2);
    board.logon("Wes", 3);
    board.logon("Wyn", 7);       /* a watcher outside the guarded range */
    board.set_status(7, 6);
    board.logon("Walt", 8);      /* on a line that is not on-line to us */
    board.set_status(8, 4);
    board.wait(40);

    std::vector<wgs::event> told = board.outputs_to("Dora");
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].at, evening + 20);
    ASSERT_EQ(told[1].messages.size(), 2u) << "36 and 38 in one output";
    EXPECT_EQ(told[1].at, evening + 30);
    expect_message(told[1].messages[0], 36, {"06/14/97", "20:30:30"});
    expect_message(told[1].messages[1], 38, {"06/14/97", "20:00:30"});

    for (const char* watcher : {"Wes", "Wyn"}) {
        std::vector<wgs::message_use> heard = messages_of(board.outputs_to(watcher));
        ASSERT_EQ(heard.size(), 1u) << watcher;
        expect_message(heard[0], 39, {"Dora"});
    }
    EXPECT_TRUE(board.outputs_to("Walt").empty());
    EXPECT_TRUE(board.outputs_to("Pat").empty());

    std::vector<wgs::event> hangups = board.events_of(event_type::hangup);
    ASSERT_EQ(hangups.size(), 1u);
    EXPECT_EQ(hangups[0].user, "Dora");
    EXPECT_EQ(hangups[0].channel, 1);
    EXPECT_EQ(board.events().back().type, event_type::hangup)
        << "the host acts on the hang-up after all the bump sent and wrote";

    std::vector<wgs::event> audits = board.events_of(event_type::audit);
    ASSERT_EQ(audits.size(), 3u);
    EXPECT_EQ(audits[1].title, "Quellan warned a user");
    EXPECT_EQ(audits[1].detail, "User-ID: Dora");
    EXPECT_EQ(audits[2].title, "Quellan bumped a user");
    EXPECT_EQ(audits[2].detail, "User-ID: Dora");

    std::optional<bumped_record> record = board.bumped_record_of("Dora");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->bump_date, packed_date(1997, 6, 14));
    EXPECT_EQ(record->bump_time, packed_time(20, 0, 30));
    EXPECT_EQ(board.counted(WARNINGS, 0), 1u);
    EXPECT_EQ(board.counted(BUMPS, 0), 1u);
    EXPECT_STREQ(state.pending_victim, "");
}

/* Option 21 rules the warning's entry and option 22 the bump's, each alone. */
TEST(Bump, EachAuditEntryFollowsItsOwnOption) {
    struct audit_case {
        const char* on_warning;
        const char* on_bump;
        std::vector<std::string> titles;
    };
    const std::string started = "Orvimax Quellan 1.0D";
    const audit_case cases[] = {
        {"false", "false", {started}},
        {"true", "false", {started, "Quellan warned a user"}},
        {"false", "true", {started, "Quellan bumped a user"}},
        {"true", "true", {started, "Quellan warned a user", "Quellan bumped a user"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("21 = ") + c.on_warning + ", 22 = " + c.on_bump);
        module_board board(evening_plan({{21, c.on_warning}, {22, c.on_bump}}));
        board.logon("Dora", 1);
        board.wait(50);
        EXPECT_EQ(board.audit_titles(), c.titles);
        EXPECT_EQ(board.events_of(event_type::hangup).size(), 1u) << "bumped whatever is audited";
    }
}

struct until_case {
    const char* name;
    int delay;
    std::vector<std::string> until;
};

class UntilWhen : public ::testing::TestWithParam<until_case> {};

/* Polled at 23:29:50, bumped at 23:30:00. */
TEST_P(UntilWhen, TellsTheVictimWhenHisDelayEnds) {
    const until_case& c = GetParam();
    board_plan plan = evening_plan({{23, std::to_string(c.delay)}});
    plan.clock = at(1997, 6, 14, 23, 29, 30);
    module_board board(plan);
    board.logon("Dora", 1);
    board.wait(30);
    std::vector<wgs::event> told = board.outputs_to("Dora");
    ASSERT_EQ(told.size(), 2u);
    ASSERT_EQ(told[1].messages.size(), 2u);
    expect_message(told[1].messages[0], 36, c.until);
    expect_message(told[1].messages[1], 38, {"06/14/97", "23:30:00"});
}

INSTANTIATE_TEST_SUITE_P(
    Bump, UntilWhen,
    ::testing::Values(until_case{"past_midnight", 3600, {"06/15/97", "00:30:00"}},
                      until_case{"no_delay", 0, {"06/14/97", "23:30:00"}},
                      until_case{"to_the_last_second", 1798, {"06/14/97", "23:59:58"}}),
    [](const auto& info) { return std::string(info.param.name); });

/* Ticks at 20, 40, 60; warnings at 20 and 40 schedule bumps for 50 and 70.
** The bump at 50 takes Dora; the one at 70 finds nobody pending. */
TEST(Bump, RepeatedWarningsScheduleOneBumpEachAndTheLateOneOnlyClears) {
    module_board board(evening_plan({{19, "30"}}));
    ASSERT_EQ(state.warning_period, 30);
    board.logon("Dora", 1);
    board.logon("Pat", 2);
    board.wait(80);
    std::vector<wgs::event> told = board.outputs_to("Dora");
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0].at, evening + 20);
    EXPECT_EQ(told[1].at, evening + 40);
    EXPECT_EQ(told[1].messages[0].number, 35);
    EXPECT_EQ(told[2].at, evening + 50);
    EXPECT_EQ(told[2].messages[0].number, 36);
    EXPECT_EQ(board.events_of(event_type::hangup).size(), 1u);
    EXPECT_EQ(board.counted(WARNINGS, 0), 2u);
    EXPECT_EQ(board.counted(BUMPS, 0), 1u);
    EXPECT_TRUE(board.outputs_to("Pat").empty());
}

/* Dora leaves between warning and bump: the leave routines record her, and
** the bump finds nobody. */
TEST(Bump, AVictimWhoLeftIsOnlyCleared) {
    module_board board(evening_plan());
    board.logon("Dora", 1);
    board.wait(24);
    board.logoff("Dora");
    board.wait(20);
    EXPECT_EQ(board.outputs_to("Dora").size(), 1u);
    EXPECT_TRUE(board.events_of(event_type::hangup).empty());
    EXPECT_EQ(board.counted(BUMPS, 0), 0u);
    std::optional<bumped_record> record = board.bumped_record_of("Dora");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->bump_time, packed_time(20, 0, 24));
}

/* The file keeps the older record; the victim is told by that one. (Put
** in after her log-on, which would otherwise have let her in and deleted it.) */
TEST(Bump, AnEarlierRecordDecidesMessage36) {
    module_board board(evening_plan());
    board.logon("Dora", 1);
    board.insert_bumped_record("Dora", packed_date(1997, 6, 14), packed_time(19, 0, 0));
    board.wait(30);
    std::vector<wgs::message_use> told = messages_of(board.outputs_to("Dora"));
    ASSERT_EQ(told.size(), 3u);
    expect_message(told[1], 36, {"06/14/97", "19:30:00"});
    EXPECT_EQ(board.bumped_record_of("Dora")->bump_time, packed_time(19, 0, 0));
}

/* The user being served (here a watcher on line 3) is not told. */
TEST(Bump, NotifyWatchersSkipsTheCurrentChannel) {
    module_board board(evening_plan());
    board.logon("Wes", 3);
    board.logon("Wyn", 4);
    board.clear_events();
    current_channel = 2;
    notify_watchers("Dora");
    current_channel = -1;
    EXPECT_TRUE(board.outputs_to("Wes").empty());
    std::vector<wgs::message_use> heard = messages_of(board.outputs_to("Wyn"));
    ASSERT_EQ(heard.size(), 1u);
    expect_message(heard[0], 39, {"Dora"});
}

namespace {

/* Dora the victim on line 1, Pat on line 2, the watcher Wes on line 3;
** warned at second 20, bumped at 30, with every audit and the log on. */
board_plan traced_evening_plan(void) {
    return evening_plan({{21, "true"}, {22, "true"}, {27, "true"}});
}

void put_on_evening_lines(module_board& board) {
    board.logon("Dora", 1);
    board.logon("Pat", 2);
    board.logon("Wes", 3);
}

/* A channel visited and passed over at its first test. */
std::vector<std::string> visits(int channels) {
    std::vector<std::string> calls;
    for (int i = 0; i < channels; i++)
        calls.insert(calls.end(), {"channel_record_of", "account_of"});
    return calls;
}

}  // namespace

/* The warning's host calls, from finding the victim to the end of the tick. */
TEST(Warning, CallsTheHostInItsOrder) {
    module_board board(traced_evening_plan());
    put_on_evening_lines(board);
    board.wait(19);
    std::vector<std::string> calls = board.traced_wait(1);
    auto found = std::find(calls.begin(), calls.end(), "find_online");
    ASSERT_NE(found, calls.end());
    std::vector<std::string> warning(found, calls.end());
    ASSERT_GE(warning.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(warning.begin(), warning.begin() + 6),
              (std::vector<std::string>{"find_online", "append_output", "compose_message",
                                        "send_output_to_other", "audit_entry", "open_stream"}));
    EXPECT_EQ(std::vector<std::string>(warning.end() - 3, warning.end()),
              (std::vector<std::string>{"schedule_once", "schedule_once", "restore_config"}))
        << "the bump is scheduled last, then the next tick";
}

/*
** The bump's host calls up to its event log entry, in the order of its
** steps: record, read back, the two moments, the four texts, 36 and 38 in
** one output, the hang-up, every channel visited for watchers (the three
** users' channels tested to the key, Wes told), the audit entry.
*/
TEST(Bump, CallsTheHostInItsOrder) {
    module_board board(traced_evening_plan());
    put_on_evening_lines(board);
    board.wait(20);
    std::vector<std::string> calls = board.traced_wait(10);

    std::vector<std::string> expected = {
        "find_online",
        "use_data_file", "today", "now", "insert_record", "restore_data_file",
        "use_data_file", "read_by_key", "today", "now",
        "date_text", "time_text", "date_text", "time_text",
        "select_config", "compose_message", "compose_message", "send_output_to_other",
        "restore_config", "restore_data_file",
        "hang_up",
        "select_config"};
    for (int channel = 0; channel < 3; channel++)
        expected.insert(expected.end(),
                        {"channel_record_of", "account_of", "is_user_id_start", "other_holds_key"});
    expected.insert(expected.end(), {"compose_message", "send_output_to_other"});
    std::vector<std::string> free_lines = visits(5);
    expected.insert(expected.end(), free_lines.begin(), free_lines.end());
    expected.insert(expected.end(), {"restore_config", "audit_entry", "open_stream"});

    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + expected.size()), expected);
}

/* The audit entry comes before the count and the clearing; the host acts
** on the hang-up only after the watcher has been told. */
TEST(Bump, AuditsBeforeItCountsAndClears) {
    struct seen {
        uint16_t bumps;
        std::string pending;
    };
    std::vector<seen> at_bump_audit;
    board_plan plan = traced_evening_plan();
    plan.on_event = [&](const wgs::event& e) {
        if (e.type == event_type::audit && e.title == "Quellan bumped a user")
            at_bump_audit.push_back({state.counters[BUMPS][0][4], state.pending_victim});
    };
    module_board board(plan);
    put_on_evening_lines(board);
    board.wait(30);
    ASSERT_EQ(at_bump_audit.size(), 1u);
    EXPECT_EQ(at_bump_audit[0].bumps, 0u);
    EXPECT_EQ(at_bump_audit[0].pending, "Dora");
    EXPECT_EQ(state.counters[BUMPS][0][4], 1u) << "20:00 is in time slot 4";
    EXPECT_STREQ(state.pending_victim, "");

    const std::vector<wgs::event>& events = board.events();
    auto told = std::find_if(events.begin(), events.end(), [](const wgs::event& e) {
        return e.type == event_type::output && e.user == "Wes";
    });
    auto hung_up = std::find_if(events.begin(), events.end(),
                                [](const wgs::event& e) { return e.type == event_type::hangup; });
    ASSERT_NE(hung_up, events.end());
    EXPECT_LT(told, hung_up);
}

/* A bump acts on whoever is pending when it runs. Dora, warned at 20, leaves
** at 25; Bob is warned at 40; the bump Dora's warning scheduled for 50 takes
** Bob, ten seconds into his warning period, and his own at 70 only clears. */
TEST(Bump, AnEarlierBumpTakesTheVictimPendingWhenItRuns) {
    board_plan plan = evening_plan({{19, "30"}});
    plan.accounts.push_back(account("Bob", {"DEMO"}));
    module_board board(plan);
    board.logon("Dora", 1);
    board.wait(25);
    board.logoff("Dora");
    board.wait(1);
    board.logon("Bob", 1);
    board.wait(54);

    std::vector<wgs::event> told = board.outputs_to("Bob");
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].at, evening + 40);
    EXPECT_EQ(told[0].messages[0].number, 35);
    EXPECT_EQ(told[1].at, evening + 50);
    EXPECT_EQ(told[1].messages[0].number, 36);
    std::vector<wgs::event> hangups = board.events_of(event_type::hangup);
    ASSERT_EQ(hangups.size(), 1u);
    EXPECT_EQ(hangups[0].user, "Bob");
    EXPECT_EQ(hangups[0].at, evening + 50);
    EXPECT_EQ(board.counted(BUMPS, 0), 1u);
    EXPECT_EQ(board.counted(WARNINGS, 0), 2u);
    ASSERT_TRUE(board.bumped_record_of("Dora"));
    EXPECT_EQ(board.bumped_record_of("Dora")->bump_time, packed_time(20, 0, 25));
    EXPECT_STREQ(state.pending_victim, "");
}

/* The guarded range has no say in who hears of a bump, and the victim's own
** channel is not passed over: a watching victim is told of himself. */
TEST(Bump, TellsWatchersInTheRangeAndTheVictimHimself) {
    board_plan plan = evening_plan();
    plan.accounts = {account("Dora", {"DEMO", "WATCHER"}), account("Wes", {"WATCHER"})};
    module_board board(plan);
    board.logon("Dora", 1);
    board.logon("Wes", 2);
    board.wait(30);
    for (const char* watcher : {"Dora", "Wes"}) {
        std::vector<int> numbers = board.message_numbers_to(watcher);
        ASSERT_FALSE(numbers.empty()) << watcher;
        EXPECT_EQ(numbers.back(), 39) << watcher;
    }
    EXPECT_EQ(board.message_numbers_to("Dora"), (std::vector<int>{35, 36, 38, 39}));
}

/* A pending victim no longer on-line when warned (here one put there by
** hand, heavier than anyone on the board) is forgotten without a word:
** nothing sent, audited, counted or scheduled but the next tick, at which
** Dora, no longer outweighed, is warned. */
TEST(Warning, AVictimNoLongerOnLineIsOnlyCleared) {
    module_board board(traced_evening_plan());
    board.logon("Dora", 1);
    copy_text(state.pending_victim, "Ghost");
    state.pending_category = 0;
    state.pending_weight = 99;
    board.wait(19);
    std::vector<std::string> calls = board.traced_wait(1);
    auto found = std::find(calls.begin(), calls.end(), "find_online");
    ASSERT_NE(found, calls.end());
    EXPECT_EQ(std::vector<std::string>(found, calls.end()),
              (std::vector<std::string>{"find_online", "schedule_once", "restore_config"}));
    EXPECT_STREQ(state.pending_victim, "");
    EXPECT_EQ(state.pending_category, NO_CATEGORY);
    EXPECT_EQ(state.pending_weight, -1);
    EXPECT_TRUE(board.outputs_to("Dora").empty());
    EXPECT_EQ(board.counted(WARNINGS, 0), 0u);
    EXPECT_EQ(board.audit_titles(), std::vector<std::string>{"Orvimax Quellan 1.0D"});

    board.wait(20);
    EXPECT_EQ(board.message_numbers_to("Dora"), std::vector<int>{35});
}

/* The same at the bump: a pending victim not on-line when it runs (put
** there by hand after Dora's warning) is only cleared; Dora stays on. */
TEST(Bump, AVictimNoLongerOnLineIsOnlyCleared) {
    module_board board(traced_evening_plan());
    board.logon("Dora", 1);
    board.wait(20);
    copy_text(state.pending_victim, "Ghost");
    EXPECT_EQ(board.traced_wait(10), std::vector<std::string>{"find_online"});
    EXPECT_STREQ(state.pending_victim, "");
    EXPECT_EQ(state.pending_category, NO_CATEGORY);
    EXPECT_TRUE(board.events_of(event_type::hangup).empty());
    EXPECT_FALSE(board.bumped_record_of("Ghost"));
    EXPECT_EQ(board.counted(BUMPS, 0), 0u);
}
