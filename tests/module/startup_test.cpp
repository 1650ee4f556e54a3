/* Start-up: the order of its steps, the guarded range, the configuration check. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "frame/module.h"
#include "frame/module_state.h"
#include "frame/text_copy.h"
#include "delay/delay.h"
#include "stats/stats.h"
#include "tests/module/support/module_board.h"
#include "watch/watch.h"

using namespace qtest;
using wgs::event_type;

namespace {

board_plan traced_plan(bool event_log) {
    board_plan plan;
    plan.trace = true;
    plan.options = {{27, event_log ? "true" : "false"}};
    return plan;
}

std::vector<std::string> expected_start_up_calls() {
    std::vector<std::string> calls = {"module_title", "host_register", "open_data_file",
                                      "open_config", "option_text 2", "option_text 3",
                                      "add_logon_hook", "add_logoff_hook"};
    calls.insert(calls.end(), 22, "decode_time");
    for (const char* call :
         {"option_number 15", "option_number 16", "option_channel 17", "option_channel 18",
          "option_number 19", "option_yes_no 20", "option_yes_no 21", "option_yes_no 22",
          "option_yes_no 26", "option_text 24", "decode_time", "option_text 25", "decode_time",
          "option_number 23"})
        calls.push_back(call);
    for (int n = 4; n <= 13; n++)
        calls.push_back("option_text " + std::to_string(n));
    for (const char* call : {"option_yes_no 27", "option_text 28", "option_yes_no 30",
                             "option_yes_no 31", "option_yes_no 32", "option_yes_no 33",
                             "option_text 29", "audit_entry", "schedule_once"})
        calls.push_back(call);
    return calls;
}

}  // namespace

TEST(StartUp, CallsTheHostInItsFixedOrder) {
    module_board board(traced_plan(false));
    EXPECT_EQ(wgs::host_traced_calls(), expected_start_up_calls());
}

/* The event log's start entry is written after the last option is read and
** before the start-up audit entry. */
TEST(StartUp, WritesTheEventLogStartBetweenTheOptionsAndTheAuditEntry) {
    module_board board(traced_plan(true));
    std::vector<std::string> calls = wgs::host_traced_calls();
    std::vector<std::string> expected = expected_start_up_calls();
    auto after_options = std::find(calls.begin(), calls.end(), "option_text 29");
    ASSERT_NE(after_options, calls.end());
    ++after_options;
    auto audit = std::find(after_options, calls.end(), "audit_entry");
    ASSERT_GT(audit - after_options, 1) << "no event log calls before the audit entry";
    EXPECT_EQ(*after_options, "open_stream");
    EXPECT_EQ(*(audit - 1), "close_stream");
    calls.erase(after_options, audit);
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(board.data_file("quellans.log"));
}

/* An inert module still leaves its start entry and banner, both ahead of
** the configuration error, and schedules nothing. */
TEST(StartUp, InertModuleLogsAndAuditsBeforeTheConfigurationError) {
    board_plan plan = traced_plan(true);
    plan.options.insert(plan.options.end(), {{17, "1"}, {18, "4"}, {15, "4"}});
    module_board board(plan);
    std::vector<std::string> calls = wgs::host_traced_calls();
    auto log_open = std::find(calls.begin(), calls.end(), "open_stream");
    auto log_close = std::find(calls.begin(), calls.end(), "close_stream");
    auto first_audit = std::find(calls.begin(), calls.end(), "audit_entry");
    ASSERT_NE(log_close, calls.end());
    EXPECT_LT(log_open, log_close);
    EXPECT_LT(log_close, first_audit);
    EXPECT_EQ(std::vector<std::string>(first_audit, calls.end()),
              (std::vector<std::string>{"audit_entry", "audit_entry"}));
    EXPECT_EQ(board.audit_titles(),
              (std::vector<std::string>{"Orvimax Quellan 1.0D", "Orvimax Quellan Config Error"}));
}

/*
** The steps that call no host service show in the module state: a load cut
** short by a bad option shows what was done before that read, and each
** audit entry shows what was done before it. Every field is first set to
** something start-up would never leave there.
*/
namespace {

int16_t stale_logon_vector(int16_t, int16_t) { return 1; }

void make_state_stale(void) {
    logon_vector = stale_logon_vector;
    state.previous_logon_vector = nullptr;
    std::memset(state.counters, 0x5a, sizeof state.counters);
    std::memset(state.time_slots, 0xff, sizeof state.time_slots);
    copy_text(state.pending_victim, "Stale");
    state.pending_category = 3;
    state.pending_weight = 9;
    std::memset(state.banner, 0, sizeof state.banner);
    state.active = 0;
    state.busy_threshold = 99;
}

/* What a snapshot shows of each start-up step that calls no host service. */
struct start_up_marks {
    bool vector_chained;       /* logon_guard put in front of the old vector */
    bool counters_zero;
    bool slots_decoded;
    bool victim_cleared;
    bool range_exchanged;
    bool banner_built;
    int16_t active;            /* set with the banner, cleared by the check */
    int16_t busy_threshold;    /* worked out after the start-up audit entry */

    bool operator==(const start_up_marks&) const = default;
};

std::ostream& operator<<(std::ostream& os, const start_up_marks& m) {
    return os << "vector " << m.vector_chained << ", counters " << m.counters_zero << ", slots "
              << m.slots_decoded << ", victim " << m.victim_cleared << ", range "
              << m.range_exchanged << ", banner " << m.banner_built << ", active " << m.active
              << ", threshold " << m.busy_threshold;
}

/* Each slot starts on the hour and ends on the last two-second step before
** the next slot's start. */
bool slots_decoded(void) {
    const int start_hours[TIME_SLOT_COUNT] = {6, 13, 16, 19, 20, 21, 22, 23, 0, 1, 2};
    const int end_hours[TIME_SLOT_COUNT] = {12, 15, 18, 19, 20, 21, 22, 23, 0, 1, 5};
    for (int k = 0; k < TIME_SLOT_COUNT; k++)
        if (state.time_slots[k].start != packed_time(start_hours[k], 0, 0) ||
            state.time_slots[k].end != packed_time(end_hours[k], 59, 58))
            return false;
    return true;
}

start_up_marks marks_now(void) {
    bool counters_zero = true;
    for (auto& table : state.counters)
        for (auto& row : table)
            for (uint16_t count : row)
                counters_zero = counters_zero && count == 0;
    return {
        .vector_chained = logon_vector == &logon_guard &&
                          state.previous_logon_vector == &stale_logon_vector,
        .counters_zero = counters_zero,
        .slots_decoded = slots_decoded(),
        .victim_cleared = state.pending_victim[0] == '\0' &&
                          state.pending_category == NO_CATEGORY && state.pending_weight == -1,
        .range_exchanged = state.first_guarded == 1 && state.last_guarded == 4,
        .banner_built = std::string(state.banner) == "Orvimax Quellan 1.0D",
        .active = state.active,
        .busy_threshold = state.busy_threshold,
    };
}

/* Range 4..1, exchanged at start-up, with a reserve as large as it. */
board_plan stale_plan(void) {
    board_plan plan;
    plan.options = {{17, "4"}, {18, "1"}, {15, "4"}, {27, "true"}};
    plan.before_load = make_state_stale;
    return plan;
}

struct cut_case {
    const char* name;
    int option;               /* read as a type it is not */
    const char* wrong_value;
    start_up_marks marks;
};

class StartUpCut : public ::testing::TestWithParam<cut_case> {};

TEST_P(StartUpCut, ShowsOnlyTheStepsBeforeTheBadOption) {
    const cut_case& c = GetParam();
    board_plan plan = stale_plan();
    plan.options.push_back({c.option, c.wrong_value});
    EXPECT_THROW(module_board board(plan), wgs::bad_input);
    EXPECT_EQ(marks_now(), c.marks);
}

INSTANTIATE_TEST_SUITE_P(
    StartUp, StartUpCut,
    ::testing::Values(
        cut_case{"at_the_key_options", 2, "true",
                 {false, false, false, false, false, false, 0, 99}},
        cut_case{"at_the_first_remaining_option", 15, "\"many\"",
                 {true, true, true, false, false, false, 0, 99}},
        cut_case{"at_the_last_option", 29, "1",
                 {true, true, true, false, false, false, 0, 99}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

TEST(StartUp, EachAuditEntryFollowsTheStepsBeforeIt) {
    board_plan plan = stale_plan();
    std::vector<start_up_marks> at_audits;
    plan.on_event = [&](const wgs::event& e) {
        if (e.type == event_type::audit)
            at_audits.push_back(marks_now());
    };
    module_board board(plan);
    EXPECT_EQ(at_audits, (std::vector<start_up_marks>{
                             {true, true, true, true, true, true, 1, 99},
                             {true, true, true, true, true, true, 0, 0},
                         }));
}

TEST(StartUp, WritesNoEventLogWhenItIsOff) {
    module_board board(traced_plan(false));
    EXPECT_FALSE(board.data_file("quellans.log"));
}

TEST(StartUp, AuditsItsBannerAndRegistersItsDisplayName) {
    module_board board({});
    std::vector<wgs::event> audits = board.events_of(event_type::audit);
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].title, "Orvimax Quellan 1.0D");
    std::vector<wgs::event> loads = board.events_of(event_type::load);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].name, "Orvimax Quellan");
}

TEST(StartUp, HoldsALongDisplayNameAsItsFirst24Characters) {
    board_plan plan;
    plan.display_name = "Orvimax Quellan Line Guard 30";
    plan.display_name->append(30 - plan.display_name->size(), 'x');
    ASSERT_EQ(plan.display_name->size(), 30u);
    module_board board(plan);
    std::vector<wgs::event> loads = board.events_of(event_type::load);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].name, plan.display_name->substr(0, 24));
}

/* The host calls the slots by number; a routine in the wrong slot would run
** at the wrong moment without any other sign. */
TEST(StartUp, RegistersTheRoutinesInTheirSlots) {
    module_board board({});
    const module_descriptor& d = state.descriptor;
    EXPECT_EQ(d.slot1, &logon_routine);
    EXPECT_EQ(d.slot2, &slot2_routine);
    EXPECT_EQ(d.slot3, &host_default_routine);
    EXPECT_EQ(d.slot4, nullptr);
    EXPECT_EQ(d.slot5, nullptr);
    EXPECT_EQ(d.slot6, &hangup_routine);
    EXPECT_EQ(d.slot7, &write_activity_report);
    EXPECT_EQ(d.slot8, nullptr);
    EXPECT_EQ(d.slot9, &shutdown_routine);
    EXPECT_EQ(slot2_routine(), 0);
    EXPECT_EQ(logon_vector, &logon_guard);
}

TEST(StartUp, ShutdownClosesTheOptionFileOnly) {
    module_board board({});
    wgs::host_trace(true);
    wgs::host_shutdown();
    EXPECT_EQ(wgs::host_traced_calls(), std::vector<std::string>{"close_config"});
    wgs::host_trace(false);
}

struct range_case {
    const char* name;
    int first, last, reserve;
    uint16_t want_first, want_last;
    int16_t want_threshold;
    bool want_active;
};

class GuardedRange : public ::testing::TestWithParam<range_case> {};

TEST_P(GuardedRange, GivesTheBusyThresholdOrTheConfigurationError) {
    const range_case& c = GetParam();
    board_plan plan;
    plan.options = {{17, std::to_string(c.first)}, {18, std::to_string(c.last)},
                    {15, std::to_string(c.reserve)}, {27, "true"}};
    module_board board(plan);
    EXPECT_EQ(state.first_guarded, c.want_first);
    EXPECT_EQ(state.last_guarded, c.want_last);
    EXPECT_EQ(state.busy_threshold, c.want_threshold);
    EXPECT_EQ(state.active, c.want_active ? 1 : 0);
    std::vector<wgs::event> audits = board.events_of(event_type::audit);
    ASSERT_EQ(audits.size(), c.want_active ? 1u : 2u);
    EXPECT_EQ(audits[0].title, "Orvimax Quellan 1.0D");
    if (!c.want_active) {
        EXPECT_EQ(audits[1].title, "Orvimax Quellan Config Error");
        EXPECT_EQ(audits[1].detail, "Your settings will not allow DEMOs to be bumped");
    }
    EXPECT_TRUE(board.data_file("quellans.log")) << "the start entry is written either way";
}

INSTANTIATE_TEST_SUITE_P(
    StartUp, GuardedRange,
    ::testing::Values(range_case{"exchanged", 20, 5, 2, 5, 20, 14, true},
                      range_case{"one_channel_no_reserve", 3, 3, 0, 3, 3, 1, true},
                      range_case{"reserve_equal_to_range", 1, 4, 4, 1, 4, 0, false},
                      range_case{"reserve_above_range", 1, 4, 6, 1, 4, -2, false},
                      range_case{"widest_range_full_reserve", 0, 255, 255, 0, 255, 1, true},
                      range_case{"lowest_threshold", 7, 7, 255, 7, 7, -254, false}),
    [](const auto& info) { return std::string(info.param.name); });

/* An inert module never polls: no timer of its runs, however long the wait,
** though a DEMO caller sits on a guarded line; and a poll that runs all the
** same touches nothing and schedules no other. */
TEST(StartUp, InertModuleNeverPolls) {
    board_plan plan;
    plan.options = {{17, "1"}, {18, "4"}, {15, "4"}};
    plan.accounts = {account("Dora", {"DEMO"})};
    module_board board(plan);
    board.logon("Dora", 1);
    wgs::host_trace(true);
    board.wait(3600);
    EXPECT_TRUE(wgs::host_traced_calls().empty());
    poll_channels();
    EXPECT_TRUE(wgs::host_traced_calls().empty());
    wgs::host_trace(false);
    EXPECT_TRUE(board.outputs_to("Dora").empty());
}

/* One guarded channel and no reserve: a single busy line is enough. */
TEST(StartUp, ThresholdOneStartsASearchOnOneBusyLine) {
    board_plan plan;
    plan.options = {{17, "3"}, {18, "3"}, {15, "0"}, {16, "20"}};
    plan.accounts = {account("Dora", {"DEMO"})};
    module_board board(plan);
    board.logon("Dora", 3);
    board.wait(20);
    EXPECT_EQ(board.message_numbers_to("Dora"), std::vector<int>{35});
}
