/* The log-on guard, the hooks, and the routines the host calls when a user
** logs on or leaves. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "delay/delay.h"
#include "frame/module_state.h"
#include "tests/module/support/module_board.h"

using namespace qtest;
using wgs::event_type;

namespace {

const wgs::clock_seconds evening = at(1997, 6, 14, 20, 0, 0);

/* Guarded range 1..2, reserve 1 (one busy line starts a search) or 2
** (inert); polls every 20 seconds, bumps 30 seconds after the warning, the
** delay window open all day. */
board_plan routines_plan(bool inert = false) {
    board_plan plan;
    plan.clock = evening;
    plan.options = {{17, "1"}, {18, "2"}, {15, inert ? "2" : "1"}, {16, "20"}, {19, "30"},
                    {23, "1800"}, {24, toml_text("00:00:00")}, {25, toml_text("23:59:58")}};
    plan.accounts = {account("Dora", {"DEMO"}), account("Pat"),
                     account("Gate", {"DEMO"}, FLAG_GATEWAY),
                     account("Selma", {"DEMO"}, FLAG_GATEWAY | FLAG_SELF_DISCONNECT),
                     account("_bad", {"DEMO"})};
    return plan;
}

void fresh_record(module_board& board, const char* user) {
    board.insert_bumped_record(user, packed_date(1997, 6, 14), packed_time(19, 59, 0));
}

int count_of(const std::vector<std::string>& calls, const char* name) {
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

/* Makes the user on a channel index the current user, as the host does
** before it calls a log-on or leave routine. */
void serve(int16_t index, uint32_t flags) {
    current_channel = index;
    current_account = account_of(index);
    current_flags = flags;
}

void serve_nobody() {
    current_channel = -1;
    current_account = nullptr;
    current_flags = 0;
}

int16_t refuse_everyone(int16_t, int16_t) { return 0; }
int16_t seen_a, seen_b;
int16_t answer_seven(int16_t a, int16_t b) {
    seen_a = a;
    seen_b = b;
    return 7;
}

}  // namespace

/* The routine displaced from the log-on vector says no: nothing of ours runs,
** so a record that an allowed check would delete is still there. */
TEST(LogonGuard, APreviousVectorsRefusalEndsItWithNoCheck) {
    board_plan plan = routines_plan();
    plan.before_load = [] { logon_vector = refuse_everyone; };
    module_board board(plan);
    board.insert_bumped_record("Dora", packed_date(1997, 6, 1), packed_time(12, 0, 0));
    board.logon("Dora", 1);
    ASSERT_EQ(board.events_of(event_type::refused).size(), 1u);
    EXPECT_TRUE(board.bumped_record_of("Dora").has_value());
    EXPECT_TRUE(board.outputs_to("Dora").empty());
    EXPECT_EQ(board.counted(DELAYS, 0) + board.counted(LOGONS, 0), 0u);
}

/* The previous routine is still asked first, with the host's channel index
** and number. */
TEST(LogonGuard, RefusesAUserIdThatCannotBeginOneEvenWhenInert) {
    for (bool inert : {false, true}) {
        board_plan plan = routines_plan(inert);
        plan.before_load = [] { logon_vector = answer_seven; };
        module_board board(plan);
        ASSERT_EQ(state.active, inert ? 0 : 1);
        seen_a = seen_b = -1;
        board.logon("_bad", 1);
        std::vector<wgs::event> refusals = board.events_of(event_type::refused);
        ASSERT_EQ(refusals.size(), 1u) << inert;
        EXPECT_EQ(refusals[0].by, "vector");
        EXPECT_EQ(seen_a, 0) << inert;
        EXPECT_EQ(seen_b, 1) << inert;
    }
}

/* Inert: no check, so a caller with a fresh record comes in and keeps it. */
TEST(LogonGuard, LetsEveryoneInWhenInert) {
    module_board board(routines_plan(true));
    fresh_record(board, "Dora");
    board.logon("Dora", 1);
    EXPECT_TRUE(board.events_of(event_type::refused).empty());
    EXPECT_EQ(board.events_of(event_type::logon).size(), 1u);
    EXPECT_TRUE(board.bumped_record_of("Dora").has_value());
    EXPECT_EQ(board.counted(LOGONS, 0), 1u);
}

/* The previous routine gets the two values unchanged and in order. */
TEST(LogonGuard, AnswersExactlyOneForALogonItLetsThrough) {
    board_plan plan = routines_plan();
    plan.before_load = [] { logon_vector = answer_seven; };
    module_board board(plan);
    board.logon("Dora", 1);
    serve(0, 0);
    EXPECT_EQ(logon_guard(-3, 31000), 1);
    serve_nobody();
    EXPECT_EQ(seen_a, -3);
    EXPECT_EQ(seen_b, 31000);
}

/* A gateway caller comes in through the hooks. Delayed, with flag
** 0x00800000: the check sends 37 and 38 and hangs up, the hook hangs up a
** second time (the host acts once), and the log-on is still counted. */
TEST(LogonHook, HangsUpADelayedGatewayCallerAndCountsHisLogon) {
    module_board board(routines_plan());
    fresh_record(board, "Selma");
    board.logon("Selma", 1);
    std::vector<wgs::event> told = board.outputs_to("Selma");
    ASSERT_EQ(told.size(), 1u);
    ASSERT_EQ(told[0].messages.size(), 2u);
    EXPECT_EQ(told[0].messages[0].number, 37);
    EXPECT_EQ(told[0].messages[1].number, 38);
    EXPECT_EQ(board.events_of(event_type::hangup).size(), 1u);
    EXPECT_EQ(board.counted(DELAYS, 0), 1u);
    EXPECT_EQ(board.counted(LOGONS, 0), 1u);
}

TEST(LogonHook, CountsAGatewayLogonEvenWhenInert) {
    module_board board(routines_plan(true));
    fresh_record(board, "Gate");
    board.logon("Gate", 1);
    EXPECT_TRUE(board.events_of(event_type::hangup).empty());
    EXPECT_EQ(board.counted(LOGONS, 0), 1u);
    EXPECT_TRUE(board.bumped_record_of("Gate").has_value());
}

/* Slot 1 leaves gateway callers to the hooks. */
TEST(LogonRoutine, CountsOnlyCallersWithoutTheGatewayFlag) {
    module_board board(routines_plan());
    board.logon("Dora", 1);
    EXPECT_EQ(board.counted(LOGONS, 0), 1u);
    for (uint32_t flags : {0u, FLAG_GATEWAY}) {
        serve(0, flags);
        EXPECT_EQ(logon_routine(), 0);
    }
    serve_nobody();
    EXPECT_EQ(board.counted(LOGONS, 0), 2u);
}

/* Warned at 20, gone at 30: recorded once by the first leave routine, and
** kept out when he calls again. */
TEST(LeaveRoutines, AWarnedCallerWhoLeavesIsRecordedOnceAndDelayed) {
    module_board board(routines_plan());
    board.logon("Dora", 1);
    board.wait(20);
    ASSERT_STREQ(state.pending_victim, "Dora");
    board.wait(10);
    wgs::host_trace(true);
    board.logoff("Dora");
    std::vector<std::string> calls = wgs::host_traced_calls();
    wgs::host_trace(false);
    EXPECT_EQ(count_of(calls, "insert_record"), 1);
    EXPECT_STREQ(state.pending_victim, "");
    EXPECT_EQ(state.pending_category, NO_CATEGORY);
    EXPECT_EQ(state.pending_weight, -1);
    board.wait(10);
    board.logon("Dora", 1);
    EXPECT_EQ(board.events_of(event_type::refused).size(), 1u);
}

/* A gateway victim is left alone by slot 6; only the log-off hook records him. */
TEST(LeaveRoutines, OnlyTheLogoffHookRecordsAGatewayVictim) {
    module_board board(routines_plan());
    board.logon("Gate", 1);
    std::strcpy(state.pending_victim, "Gate");
    serve(0, FLAG_GATEWAY);
    hangup_routine();
    EXPECT_STREQ(state.pending_victim, "Gate");
    EXPECT_FALSE(board.bumped_record_of("Gate").has_value());
    logoff_hook();
    serve_nobody();
    EXPECT_STREQ(state.pending_victim, "");
    EXPECT_TRUE(board.bumped_record_of("Gate").has_value());
}

TEST(LeaveRoutines, ADepartingUserWhoIsNotTheVictimChangesNothing) {
    module_board board(routines_plan());
    board.logon("Dora", 1);
    board.logon("Pat", 2);
    board.wait(20);
    ASSERT_STREQ(state.pending_victim, "Dora");
    board.logoff("Pat");
    EXPECT_STREQ(state.pending_victim, "Dora");
    EXPECT_FALSE(board.bumped_record_of("Pat").has_value());
    EXPECT_FALSE(board.bumped_record_of("Dora").has_value());
}

/* The record is on disk: a new start of the host finds it. */
TEST(LeaveRoutines, ABumpedCallerIsStillDelayedAfterTheHostStartsAgain) {
    module_board board(routines_plan());
    board.logon("Dora", 1);
    board.wait(50);
    ASSERT_EQ(board.events_of(event_type::hangup).size(), 1u);
    board.restart(evening + 120);
    board.clear_events();
    board.logon("Dora", 1);
    EXPECT_EQ(board.events_of(event_type::refused).size(), 1u);
}

/* The check behind the guard deletes a record whose delay is over, so the
** log-on hook that follows finds nothing and only counts. */
TEST(LogonGuard, ARecordLetThroughIsGoneForTheHookThatFollows) {
    module_board board(routines_plan());
    board.logon("Dora", 1);
    board.insert_bumped_record("Dora", packed_date(1997, 6, 14), packed_time(19, 0, 0));
    serve(0, 0);
    EXPECT_EQ(logon_guard(0, 1), 1);
    EXPECT_FALSE(board.bumped_record_of("Dora").has_value());
    wgs::host_trace(true);
    logon_hook();
    std::vector<std::string> calls = wgs::host_traced_calls();
    wgs::host_trace(false);
    serve_nobody();
    EXPECT_EQ(count_of(calls, "hang_up"), 0);
    EXPECT_EQ(board.counted(LOGONS, 0), 2u);   /* slot 1 at the log-on, then the hook */
}

/* Without flag 0x00800000 the check leaves message 37 and the relayed 38
** to the host; the hook hangs the caller up itself and counts him. */
TEST(LogonHook, HangsUpADelayedGatewayCallerWhoseRefusalTheHostDelivers) {
    module_board board(routines_plan());
    fresh_record(board, "Gate");
    board.logon("Gate", 1);
    EXPECT_EQ(board.message_numbers_to("Gate"), (std::vector<int>{37, 38}));
    EXPECT_EQ(board.events_of(event_type::hangup).size(), 1u);
    EXPECT_TRUE(board.bumped_record_of("Gate").has_value());
    EXPECT_EQ(board.counted(DELAYS, 0), 1u);
    EXPECT_EQ(board.counted(LOGONS, 0), 1u);
}

/* Whichever leave routine runs first records the victim and clears him;
** the second finds nobody pending. Inert or not makes no difference. */
TEST(LeaveRoutines, ADepartingVictimIsRecordedOnceWhicheverRoutineRunsFirst) {
    struct order_case {
        const char* name;
        bool inert;
        void (*first)();
        void (*second)();
    };
    const order_case cases[] = {
        {"slot_6_first", false, hangup_routine, logoff_hook},
        {"log_off_hook_first", false, logoff_hook, hangup_routine},
        {"inert", true, hangup_routine, logoff_hook},
    };
    for (const order_case& c : cases) {
        SCOPED_TRACE(c.name);
        module_board board(routines_plan(c.inert));
        board.logon("Dora", 1);
        std::strcpy(state.pending_victim, "Dora");
        serve(0, 0);
        wgs::host_trace(true);
        c.first();
        c.second();
        std::vector<std::string> calls = wgs::host_traced_calls();
        wgs::host_trace(false);
        serve_nobody();
        EXPECT_EQ(count_of(calls, "insert_record"), 1);
        EXPECT_STREQ(state.pending_victim, "");
        EXPECT_TRUE(board.bumped_record_of("Dora").has_value());
    }
}

/* With nobody pending the victim's user-ID is empty, and an empty user-ID
** is the same as no other, not even an empty one. */
TEST(LeaveRoutines, AnEmptyUserIdNeverMatches) {
    for (bool empty_leaver : {false, true}) {
        SCOPED_TRACE(empty_leaver ? "empty leaver" : "Dora leaving");
        module_board board(routines_plan());
        board.logon("Dora", 1);
        ASSERT_STREQ(state.pending_victim, "");
        serve(0, 0);
        char kept = current_account->user_id[0];
        if (empty_leaver)
            current_account->user_id[0] = '\0';
        wgs::host_trace(true);
        hangup_routine();
        logoff_hook();
        std::vector<std::string> calls = wgs::host_traced_calls();
        wgs::host_trace(false);
        current_account->user_id[0] = kept;
        serve_nobody();
        EXPECT_EQ(count_of(calls, "insert_record"), 0);
        EXPECT_EQ(count_of(calls, "same_user_id"), 2);
    }
}
