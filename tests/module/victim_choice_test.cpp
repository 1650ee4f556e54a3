/* The poll's busy count and the choice of the pending victim. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/module_state.h"
#include "tests/module/support/module_board.h"

using namespace qtest;
using wgs::event_type;

namespace {

/* A line of the board: who is on it, and how the host shows it. A line
** without a user has a caller still logging on. */
struct line {
    uint16_t channel;
    const char* user;
    std::vector<std::string> keys;
    int16_t weight = 0;
    uint16_t status = 2;
};

/* Range FIRST..FIRST+3 on a board of eight lines numbered from FIRST,
** polls every 20 seconds. */
module_board board_with(const std::vector<line>& lines, int reserve, uint16_t first = 1) {
    board_plan plan;
    plan.channels.clear();
    for (uint16_t n = first; n < first + 8; n++)
        plan.channels.push_back(n);
    plan.options = {{17, std::to_string(first)},
                    {18, std::to_string(first + 3)},
                    {15, std::to_string(reserve)},
                    {16, "20"}};
    for (const line& l : lines)
        if (l.user) {
            /* "(" cannot begin a user-ID, so such a caller comes in by the
            ** gateway, past the log-on guard. */
            uint32_t flags = l.user[0] == '(' ? FLAG_GATEWAY : 0;
            plan.accounts.push_back(account(l.user, l.keys, flags));
        }
    return module_board(plan);
}

void put_on(module_board& board, const std::vector<line>& lines) {
    for (const line& l : lines) {
        if (!l.user) {
            board.connect(l.channel);
            continue;
        }
        board.logon(l.user, l.channel);
        board.pin_weight(l.channel, l.weight);
        if (l.status != 2)
            board.set_status(l.channel, l.status);
    }
}

struct busy_case {
    const char* name;
    std::vector<line> others;   /* beside Dora, a DEMO on line 1 */
    bool searched;
};

class BusyCount : public ::testing::TestWithParam<busy_case> {};

/* Guarded range 1..4 and reserve 1: three busy guarded lines start a
** search, which finds Dora as the only candidate and warns her. */
TEST_P(BusyCount, StartsASearchAtTheThreshold) {
    const busy_case& c = GetParam();
    std::vector<line> lines = {{1, "Dora", {"DEMO"}}};
    lines.insert(lines.end(), c.others.begin(), c.others.end());
    module_board board = board_with(lines, 1);
    ASSERT_EQ(state.busy_threshold, 3);
    put_on(board, lines);
    board.wait(20);
    EXPECT_EQ(board.message_numbers_to("Dora"), c.searched ? std::vector<int>{35} : std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(
    Poll, BusyCount,
    ::testing::Values(
        busy_case{"three_busy", {{2, "Pat", {}}, {3, "Quinn", {}}}, true},
        busy_case{"two_busy", {{2, "Pat", {}}}, false},
        busy_case{"caller_logging_on_counts", {{2, "Pat", {}}, {3, nullptr, {}}}, true},
        busy_case{"paren_user_counts", {{2, "Pat", {}}, {3, "(odd", {}}}, true},
        busy_case{"outside_range_not_counted", {{2, "Pat", {}}, {5, "Quinn", {}}}, false},
        busy_case{"status_0_not_counted", {{2, "Pat", {}}, {3, "Quinn", {}, 0, 0}}, false},
        busy_case{"other_status_counts", {{2, "Pat", {}}, {3, "Quinn", {}, 0, 4}}, true},
        busy_case{"exempt_user_counts", {{2, "Pat", {}}, {3, "Ezra", {"EXEMPT"}}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct choice_case {
    const char* name;
    std::vector<line> lines;
    const char* victim;         /* "" when nobody is chosen */
    int16_t category;
    uint16_t first_guarded = 1;
};

class VictimChoice : public ::testing::TestWithParam<choice_case> {};

/* Reserve 3 of four guarded lines: one busy line is enough for a search. */
TEST_P(VictimChoice, PicksByCategoryThenStrictlyHeavierWeight) {
    const choice_case& c = GetParam();
    module_board board = board_with(c.lines, 3, c.first_guarded);
    put_on(board, c.lines);
    board.wait(20);
    EXPECT_STREQ(state.pending_victim, c.victim);
    EXPECT_EQ(state.pending_category, c.category);
    for (const line& l : c.lines) {
        if (!l.user)
            continue;
        bool chosen = std::string(l.user) == c.victim;
        EXPECT_EQ(board.message_numbers_to(l.user), chosen ? std::vector<int>{35} : std::vector<int>{})
            << l.user;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Poll, VictimChoice,
    ::testing::Values(
        choice_case{"lower_category_not_heavier_stays_out",
                    {{2, "Gus", {"GUEST"}, 5}, {4, "Dee", {"DEMO"}, 3}}, "Gus", 1},
        choice_case{"higher_category_heavier_stays_out",
                    {{2, "Dee", {"DEMO"}, 3}, {4, "Gus", {"GUEST"}, 5}}, "Dee", 0},
        choice_case{"tie_goes_to_lower_index",
                    {{2, "Ann", {"DEMO"}, 0}, {3, "Bob", {"DEMO"}, 0}}, "Ann", 0},
        choice_case{"same_category_heavier_takes_over",
                    {{1, "Ann", {"DEMO"}, 1}, {2, "Bob", {"DEMO"}, 5}}, "Bob", 0},
        choice_case{"lower_category_and_heavier_takes_over",
                    {{1, "Gus", {"GUEST"}, 2}, {2, "Dee", {"DEMO"}, 3}}, "Dee", 0},
        choice_case{"lowest_key_held_decides", {{1, "Val", {"REGULAR", "VISITOR"}, 1}}, "Val", 3},
        choice_case{"no_key_holder", {{1, "Pat", {}, 7}}, "", NO_CATEGORY},
        choice_case{"negative_weight_only", {{1, "Dora", {"DEMO"}, -5}}, "", NO_CATEGORY},
        choice_case{"exempt_never_chosen",
                    {{1, "Ezra", {"DEMO", "EXEMPT"}, 9}, {2, "Dora", {"DEMO"}, 1}}, "Dora", 0},
        choice_case{"outside_range_never_chosen",
                    {{5, "Far", {"DEMO"}, 9}, {1, "Dora", {"DEMO"}, 1}}, "Dora", 0},
        choice_case{"status_6_is_a_candidate", {{1, "Dora", {"DEMO"}, 0, 6}}, "Dora", 0},
        choice_case{"other_status_not_a_candidate",
                    {{1, "Dora", {"DEMO"}, 9, 4}, {2, "Gus", {"GUEST"}, 0}}, "Gus", 1},
        choice_case{"paren_user_not_a_candidate",
                    {{1, "(odd", {"DEMO"}, 9}, {2, "Gus", {"GUEST"}, 0}}, "Gus", 1},
        choice_case{"range_from_channel_0",
                    {{0, "Zed", {"DEMO"}, 2}, {1, "Gus", {"GUEST"}, 5}, {4, "Far", {"DEMO"}, 9}}, "Zed", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

/* With no channels at all the poll counts nothing, searches nothing, and
** goes on polling. */
TEST(Poll, NoChannelsMeansNoSearch) {
    board_plan plan;
    plan.channels = {};
    plan.options = {{17, "1"}, {18, "1"}, {15, "0"}, {16, "20"}};
    module_board board(plan);
    EXPECT_EQ(board.traced_wait(40),
              (std::vector<std::string>{"select_config", "schedule_once", "restore_config",
                                        "select_config", "schedule_once", "restore_config"}));
}

namespace {

std::vector<std::string> visit(void) { return {"channel_record_of", "account_of"}; }

void append(std::vector<std::string>& calls, const std::vector<std::string>& more) {
    calls.insert(calls.end(), more.begin(), more.end());
}

}  // namespace

/*
** One tick, call by call: every channel's context is set before its tests,
** and the tests stop at the first that fails, in the order the count and
** the search give them. Line 1 has a DEMO, line 2 is free, line 5 (outside
** the range 1..4) has a user without keys.
*/
TEST(Poll, VisitsEveryChannelAndTestsInOrder) {
    std::vector<line> lines = {{1, "Dora", {"DEMO"}}, {5, "Pat", {}}};
    module_board board = board_with(lines, 3);
    put_on(board, lines);
    board.wait(19);
    std::vector<std::string> calls = board.traced_wait(1);

    std::vector<std::string> expected = {"select_config"};
    append(expected, visit());   /* line 1: in range, busy, a user-ID */
    expected.push_back("is_user_id_start");
    for (int i = 1; i < 8; i++)  /* free, free, free, outside, free... */
        append(expected, visit());
    append(expected, visit());   /* line 1: a candidate of category 0 */
    append(expected, {"is_user_id_start", "other_holds_key", "other_holds_key"});
    for (int i = 1; i < 4; i++)
        append(expected, visit());
    append(expected, visit());   /* line 5: on-line, not exempt, outside */
    append(expected, {"is_user_id_start", "other_holds_key"});
    for (int i = 5; i < 8; i++)
        append(expected, visit());
    expected.push_back("find_online");

    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + expected.size()), expected);
}

struct kept_case {
    const char* name;
    const char* newcomer_key;
    int16_t newcomer_weight;
    bool newcomer_chosen;
};

class KeptAcrossTicks : public ::testing::TestWithParam<kept_case> {};

/* Ann (GUEST, weight 5, line 2) is chosen and warned at the tick of second
** 20; Bob comes on at line 1 before the tick of second 40. The pending
** victim is not cleared between ticks, so though Bob is visited first he
** takes her place only if no worse in category and strictly heavier. */
TEST_P(KeptAcrossTicks, APendingVictimIsTheOneToBeat) {
    const kept_case& c = GetParam();
    std::vector<line> lines = {{2, "Ann", {"GUEST"}, 5}, {1, "Bob", {c.newcomer_key}, c.newcomer_weight}};
    module_board board = board_with(lines, 3);
    put_on(board, {lines[0]});
    board.wait(25);
    put_on(board, {lines[1]});
    board.wait(15);
    const std::vector<int> once = {35}, twice = {35, 35}, never = {};
    EXPECT_EQ(board.message_numbers_to("Ann"), c.newcomer_chosen ? once : twice);
    EXPECT_EQ(board.message_numbers_to("Bob"), c.newcomer_chosen ? once : never);
}

INSTANTIATE_TEST_SUITE_P(
    Poll, KeptAcrossTicks,
    ::testing::Values(kept_case{"same_category_lighter", "GUEST", 4, false},
                      kept_case{"same_category_equal", "GUEST", 5, false},
                      kept_case{"better_category_lighter", "DEMO", 3, false},
                      kept_case{"worse_category_heavier", "VISITOR", 9, false},
                      kept_case{"same_category_heavier", "GUEST", 6, true},
                      kept_case{"better_category_heavier", "DEMO", 6, true}),
    [](const auto& info) { return std::string(info.param.name); });
