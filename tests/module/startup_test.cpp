/* Start-up: the order of its steps, the guarded range, the configuration check. */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "module/module.h"
#include "module/module_state.h"
#include "delay/delay.h"
#include "stats/stats.h"
#include "tests/module_support/module_board.h"

using namespace qtest;
using wgs::event_type;

namespace {

board_spec traced_spec(bool event_log) {
    board_spec spec;
    spec.trace = true;
    spec.options = {{27, event_log ? "true" : "false"}};
    return spec;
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
    module_board board(traced_spec(false));
    EXPECT_EQ(wgs::host_traced_calls(), expected_start_up_calls());
}

/* The event log's start entry is written after the last option is read and
** before the start-up audit entry. */
TEST(StartUp, WritesTheEventLogStartBetweenTheOptionsAndTheAuditEntry) {
    module_board board(traced_spec(true));
    std::vector<std::string> calls = wgs::host_traced_calls();
    std::vector<std::string> expected = expected_start_up_calls();
    auto after_options = std::find(calls.begin(), calls.end(), "option_text 29");
    ASSERT_NE(after_options, calls.end());
    ++after_options;
    auto audit = std::find(after_options, calls.end(), "audit_entry");
    EXPECT_GT(audit - after_options, 0) << "no event log calls before the audit entry";
    calls.erase(after_options, audit);
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(board.data_file("quellans.log"));
}

TEST(StartUp, WritesNoEventLogWhenItIsOff) {
    module_board board(traced_spec(false));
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
    board_spec spec;
    spec.display_name = "Orvimax Quellan Line Guard 30";
    spec.display_name->append(30 - spec.display_name->size(), 'x');
    ASSERT_EQ(spec.display_name->size(), 30u);
    module_board board(spec);
    std::vector<wgs::event> loads = board.events_of(event_type::load);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].name, spec.display_name->substr(0, 24));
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
    board_spec spec;
    spec.options = {{17, std::to_string(c.first)}, {18, std::to_string(c.last)},
                    {15, std::to_string(c.reserve)}, {27, "true"}};
    module_board board(spec);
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
** though a DEMO caller sits on a guarded line. */
TEST(StartUp, InertModuleNeverPolls) {
    board_spec spec;
    spec.options = {{17, "1"}, {18, "4"}, {15, "4"}};
    spec.accounts = {account("Dora", {"DEMO"})};
    module_board board(spec);
    board.logon("Dora", 1);
    wgs::host_trace(true);
    board.wait(3600);
    EXPECT_TRUE(wgs::host_traced_calls().empty());
    wgs::host_trace(false);
    EXPECT_TRUE(board.outputs_to("Dora").empty());
}

/* One guarded channel and no reserve: a single busy line is enough. */
TEST(StartUp, ThresholdOneStartsASearchOnOneBusyLine) {
    board_spec spec;
    spec.options = {{17, "3"}, {18, "3"}, {15, "0"}, {16, "20"}};
    spec.accounts = {account("Dora", {"DEMO"})};
    module_board board(spec);
    board.logon("Dora", 3);
    board.wait(20);
    EXPECT_EQ(board.message_numbers_to("Dora"), std::vector<int>{35});
}
