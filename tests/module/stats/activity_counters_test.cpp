/* Activity counters: the time slot, the category, and the count itself. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/module_state.h"
#include "stats/stats.h"
#include "tests/module/support/module_board.h"

using namespace qtest;

namespace {

wgs::account_setup account(const std::string& user_id, std::vector<std::string> keys, bool uncounted = false) {
    wgs::account_setup a;
    a.user_id = user_id;
    a.keys = std::move(keys);
    a.uncounted = uncounted;
    return a;
}

/* Category keys 0..9 of the shipped file: DEMO GUEST NEWUSER VISITOR TRIAL
** BASIC MEMBER REGULAR PREMIUM SPONSOR. */
board_plan accounts_plan() {
    board_plan plan;
    plan.accounts = {
        account("demo1", {"DEMO"}),
        account("two_keys", {"REGULAR", "VISITOR"}),
        account("last_key", {"SPONSOR"}),
        account("uncounted", {"DEMO", "GUEST"}, true),
        account("no_keys", {"WATCHER"}),
        account("gone", {"DEMO"}),
        account("gone_uncounted", {"GUEST"}, true),
        account("flag_high_byte", {"NEWUSER"}),
        account("flag_other_bits", {"NEWUSER"}),
    };
    return plan;
}

/* Changes a user's record in the host's account file through the host's
** own data-file services, as a sysop's tool would. */
void remove_account_record(const char* user_id) {
    account_record record{};
    use_data_file(accounts_file);
    ASSERT_TRUE(read_by_key(&record, user_id, 0, READ_EQUAL, 0)) << user_id;
    ASSERT_TRUE(delete_record()) << user_id;
    restore_data_file();
}

void set_account_flag_bytes(const char* user_id, uint8_t low, uint8_t high) {
    unsigned char record[sizeof(account_record)] = {};
    use_data_file(accounts_file);
    ASSERT_TRUE(read_by_key(record, user_id, 0, READ_EQUAL, 0)) << user_id;
    ASSERT_TRUE(delete_record()) << user_id;
    record[220] = low;
    record[221] = high;
    ASSERT_TRUE(insert_record(record)) << user_id;
    restore_data_file();
}

/* The whole module state, to show that an event changes one count and nothing else. */
struct state_copy {
    unsigned char bytes[sizeof(module_state)];
};

state_copy state_now() {
    state_copy copy;
    std::memcpy(copy.bytes, &state, sizeof state);
    return copy;
}

/* The counts that differ from the copy, as "table/category/slot", or "other"
** when anything outside the counters differs. */
std::vector<std::string> changed_cells(const state_copy& before) {
    module_state old;
    std::memcpy(&old, before.bytes, sizeof old);
    std::vector<std::string> cells;
    for (int t = 0; t < COUNTER_TABLES; t++)
        for (int i = 0; i < CATEGORY_COUNT; i++)
            for (int k = 0; k < TIME_SLOT_COUNT; k++)
                if (state.counters[t][i][k] != old.counters[t][i][k])
                    cells.push_back(std::to_string(t) + "/" + std::to_string(i) + "/" + std::to_string(k));
    std::memcpy(&old.counters, &state.counters, sizeof old.counters);
    if (std::memcmp(&old, &state, sizeof old) != 0)
        cells.push_back("other");
    return cells;
}

}  // namespace

TEST(TimeSlot, BordersFallInTheirSlots) {
    struct border {
        int day, hour, minute, second;
        int16_t slot;
    };
    const border borders[] = {
        {14, 12, 59, 58, 0}, {14, 13, 0, 0, 1}, {14, 18, 30, 0, 2}, {14, 23, 59, 58, 7},
        {15, 0, 0, 0, 8},    {15, 1, 59, 58, 9}, {15, 2, 0, 0, 10}, {15, 5, 59, 58, 10},
        {15, 6, 0, 0, 0},
    };
    board_plan plan = accounts_plan();
    plan.clock = at(1997, 6, 14, 12, 0, 0);
    module_board board(plan);
    for (const border& b : borders) {
        board.advance_to(at(1997, 6, b.day, b.hour, b.minute, b.second));
        const std::string when = std::to_string(b.hour) + ":" + std::to_string(b.minute) + ":" +
                                 std::to_string(b.second);
        EXPECT_EQ(current_time_slot(), b.slot) << when;
        const state_copy before = state_now();
        count_event("demo1", LOGON);
        EXPECT_EQ(changed_cells(before), std::vector<std::string>{"0/0/" + std::to_string(b.slot)}) << when;
    }
}

TEST(Category, IsTheLowestKeyHeldUnlessTheAccountSaysUncounted) {
    struct user_case {
        const char* user_id;
        int16_t category;
    };
    const user_case cases[] = {
        {"demo1", 0},
        {"two_keys", 3},
        {"last_key", 9},
        {"uncounted", -1},
        {"no_keys", -1},
        {"nobody_at_all", -1},
        /* With no account record the flag is not looked at: the keys decide. */
        {"gone", 0},
        {"gone_uncounted", 1},
        /* The flag is bit 0 of a little-endian word, and only that bit. */
        {"flag_high_byte", 2},
        {"flag_other_bits", 2},
    };
    module_board board(accounts_plan());
    remove_account_record("gone");
    remove_account_record("gone_uncounted");
    set_account_flag_bytes("flag_high_byte", 0x00, 0x01);
    set_account_flag_bytes("flag_other_bits", 0xfe, 0xff);
    for (const user_case& c : cases) {
        EXPECT_EQ(category_of(c.user_id), c.category) << c.user_id;
        const state_copy before = state_now();
        count_event(c.user_id, BUMP);
        const std::vector<std::string> expected =
            c.category < 0 ? std::vector<std::string>{}
                           : std::vector<std::string>{"2/" + std::to_string(c.category) + "/4"};
        EXPECT_EQ(changed_cells(before), expected) << c.user_id;
    }
}

TEST(Category, ALowFlagByteCountsAsTheFlag) {
    module_board board(accounts_plan());
    set_account_flag_bytes("demo1", 0x01, 0x00);
    EXPECT_EQ(category_of("demo1"), -1);
}

/* The time first, then the account file in and out, and only then the keys,
** lowest first, until one is held. */
TEST(CountEvent, AsksTheHostInItsFixedOrder) {
    module_board board(accounts_plan());
    wgs::host_trace(true);
    count_event("two_keys", WARNING);
    wgs::host_trace(false);
    const std::vector<std::string> expected = {"now", "use_data_file", "read_by_key", "restore_data_file",
                                               "user_holds_key", "user_holds_key", "user_holds_key", "user_holds_key"};
    EXPECT_EQ(wgs::host_traced_calls(), expected);
}

TEST(CountEvent, KindsChooseTheirTableAndOthersCountNothing) {
    struct kind_case {
        int16_t kind;
        std::vector<std::string> cells;   /* at 20:00, slot 4, category 0 */
    };
    const kind_case cases[] = {
        {LOGON, {"0/0/4"}}, {WARNING, {"1/0/4"}}, {BUMP, {"2/0/4"}}, {DELAY, {"3/0/4"}},
        {0, {}},            {5, {}},              {-1, {}},          {-32768, {}},
    };
    module_board board(accounts_plan());
    for (const kind_case& c : cases) {
        const state_copy before = state_now();
        count_event("demo1", c.kind);
        EXPECT_EQ(changed_cells(before), c.cells) << "kind " << c.kind;
    }
}

TEST(CountEvent, WrapsFrom65535ToZero) {
    module_board board(accounts_plan());
    state.counters[DELAYS][3][4] = 65534;
    count_event("two_keys", DELAY);
    EXPECT_EQ(state.counters[DELAYS][3][4], 65535);
    count_event("two_keys", DELAY);
    EXPECT_EQ(state.counters[DELAYS][3][4], 0);
    count_event("two_keys", DELAY);
    EXPECT_EQ(state.counters[DELAYS][3][4], 1);
}
