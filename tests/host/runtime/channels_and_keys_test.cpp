/* Channel weights and statuses, finding users, keys and user-ID tests. */
#include <optional>
#include <random>
#include <string>

#include "tests/host/runtime/runtime_fixture.h"

namespace rtest {
namespace {

// Drives the host through its wgs:: commands and checks what modules then read from channel
// records, user lookups, key tests and user-ID helpers. The weight tests log users on and move the
// virtual clock by hand, so their results don't hang on real time. Host commands name a line by
// its channel number while module services take an index from 0, so number 1 is index 0 here.
// Setup changes have to be made before the start, since that is when the host takes them up and
// refuses bad ones.
class channels_and_keys : public runtime_test {};

// ALICE logs on at the instant the timer was scheduled, so it falls due 179 seconds into her call.
// The weights are 119 / 60 = 1, then 179 / 60 = 2 inside the timer and 180 / 60 = 3 after the
// move. A timer reading 1 would mean a stale weight, and 3 a weight taken at the target of the
// move.
TEST_F(channels_and_keys, weight_is_whole_minutes_on_line_refreshed_before_timers_run) {
    // Static storage is what lets the lambda, which captures nothing, write to it.
    static int16_t weight_in_timer;
    timer_action[0] = [] { weight_in_timer = channel_record_of(0)->weight; };
    script s;
    s.init = [] { schedule_once(179, timer_routine<0>); };
    start_and_load(s);
    wgs::host_logon("ALICE", 1);
    EXPECT_EQ(channel_record_of(0)->weight, 0);
    wgs::host_advance_to(wgs::host_clock() + 119);
    EXPECT_EQ(channel_record_of(0)->weight, 1);
    wgs::host_advance_to(wgs::host_clock() + 61);
    EXPECT_EQ(weight_in_timer, 2);
    EXPECT_EQ(channel_record_of(0)->weight, 3);
    EXPECT_EQ(channel_record_of(1)->weight, 0);
}

TEST_F(channels_and_keys, weight_is_capped_and_a_pin_lasts_until_the_channel_is_freed) {
    start_and_load({});
    wgs::host_logon("ALICE", 1);
    wgs::host_logon("BOB", 2);
    wgs::host_pin_weight(2, -5);
    // This is 32768 whole minutes and 59 seconds, one minute more than an int16_t holds; without
    // the cap the weight would wrap to a negative number.
    wgs::host_advance_to(wgs::host_clock() + 32768LL * 60 + 59);
    EXPECT_EQ(channel_record_of(0)->weight, 32767);
    EXPECT_EQ(channel_record_of(1)->weight, -5);
    wgs::host_logoff("BOB");
    EXPECT_EQ(channel_record_of(1)->weight, 0);
    wgs::host_logon("BOB", 2);
    // The 120 seconds count from the second log-on. A pin left over from the first call would
    // still show -5 here.
    wgs::host_advance_to(wgs::host_clock() + 120);
    EXPECT_EQ(channel_record_of(1)->weight, 2);
}

/* Lines taken, pinned and left at every second of the minute, the clock
** moved by a second, by a few, by a minute or more, in an order drawn from
** a fixed seed: at every move each on-line line's weight is his whole
** minutes on-line, or its pin. */
TEST_F(channels_and_keys, every_lines_weight_follows_the_clock_however_it_moves) {
    start_and_load({});
    const std::string users[] = {"U1", "U2", "U3", "U4"};
    // The test's own model of a line, kept apart from the host's records so that the two can be
    // compared after each move.
    struct line {
        bool on = false;
        wgs::clock_seconds logon = 0;
        // Optional rather than a special number, because 0 is itself a pin that the test sets.
        std::optional<int16_t> pin;
    } lines[4];
    // The standard fixes the sequence mt19937 gives for a seed, so a failing move number can be
    // reached again by running the test again.
    std::mt19937 draw(26);
    for (int move = 0; move < 5000; move++) {
        const unsigned i = draw() % 4;
        line& l = lines[i];
        const auto number = static_cast<uint16_t>(i + 1);
        // Values 0 and 1 toggle the line between on and off, 2 pins a line that is on, and the
        // rest just let the clock move.
        const unsigned action = draw() % 8;
        if (action < 2 && l.on) {
            wgs::host_logoff(users[i]);
            // Resetting the whole model drops the pin too, as the host must do when the channel is
            // freed.
            l = {};
        } else if (action < 2) {
            wgs::host_logon(users[i], number);
            l = {true, wgs::host_clock(), std::nullopt};
        } else if (action == 2 && l.on) {
            l.pin = static_cast<int16_t>(move % 1000);
            wgs::host_pin_weight(number, *l.pin);
        }
        /* Mostly short moves, so that lines share and pass the same seconds. */
        const wgs::clock_seconds step = draw() % 4 == 0 ? 1 + draw() % 130 : 1 + draw() % 3;
        wgs::host_advance_to(wgs::host_clock() + step);
        for (int k = 0; k < 4; k++) {
            // The pin goes before the minutes. The cast can't overflow: 5000 moves of at most 130
            // seconds come to 650000 seconds, or 10833 minutes, so the cap plays no part here.
            const int16_t expected = !lines[k].on  ? 0
                                     : lines[k].pin ? *lines[k].pin
                                                    : static_cast<int16_t>((wgs::host_clock() - lines[k].logon) / 60);
            ASSERT_EQ(channel_record_of(static_cast<int16_t>(k))->weight, expected) << "line " << k + 1 << ", move " << move;
        }
    }
}

// The host keeps its own account of who is on-line. With the status word at 0 a module no longer
// finds ALICE, yet a second log-on is still refused and the log-off is still accepted.
TEST_F(channels_and_keys, status_word_is_the_modules_to_read_the_line_stays_the_users) {
    start_and_load({});
    wgs::host_logon("ALICE", 1);
    wgs::host_set_status(1, 6);
    EXPECT_EQ(channel_record_of(0)->status, 6);
    wgs::host_set_status(1, 0);
    EXPECT_FALSE(find_online("ALICE", 1));   /* modules see a status 0 line as free */
    events.clear();
    wgs::host_logon("ALICE", 2);
    EXPECT_EQ(transcript(), std::vector<std::string>{"refused 2 ALICE by host"});
    wgs::host_logoff("ALICE");
    EXPECT_EQ(channel_record_of(0)->status, 0);
}

TEST_F(channels_and_keys, find_online_sets_the_other_user_context_only_when_asked) {
    start_and_load({});
    wgs::host_logon("ALICE", 1);
    wgs::host_logon("BOB", 3);
    // A marker no successful lookup gives, so an unwanted write to the context would show.
    other_channel = -1;
    EXPECT_TRUE(find_online("BOB", 0));
    EXPECT_EQ(other_channel, -1);
    EXPECT_TRUE(find_online("BOB", 1));
    EXPECT_EQ(other_channel, 2);
    EXPECT_EQ(other_channel_record, channel_record_of(2));
    EXPECT_EQ(other_account, account_of(2));
    // User-IDs are matched by exact case, and a failed lookup leaves the context on BOB's channel
    // even though setting it was asked for.
    EXPECT_FALSE(find_online("bob", 1));
    EXPECT_FALSE(find_online("", 1));
    EXPECT_EQ(other_channel, 2);
}

// Case is ignored for the key but not for the user-ID. The key must match in full: DEM doesn't
// open DEMO, and an empty key is held by nobody in the table.
TEST_F(channels_and_keys, keys_come_from_the_accounts_case_insensitively) {
    setup.accounts.push_back({"CAROL", {}, 0, false});
    start_and_load({});
    const struct {
        const char* user;
        const char* key;
        int16_t holds;
    } cases[] = {
        {"ALICE", "DEMO", 1}, {"ALICE", "demo", 1}, {"BOB", "Sysop", 1}, {"BOB", "DEMO", 1},
        {"ALICE", "SYSOP", 0}, {"ALICE", "DEM", 0},  {"ALICE", "", 0},   {"CAROL", "DEMO", 0},
        {"NOBODY", "DEMO", 0}, {"alice", "DEMO", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(user_holds_key(c.user, c.key), c.holds) << c.user << " " << c.key;

    wgs::host_logon("ALICE", 1);
    wgs::host_logon("BOB", 2);
    // other_holds_key asks about the user this lookup selects, so it has to come first.
    find_online("BOB", 1);
    current_account = account_of(0);
    EXPECT_EQ(other_holds_key("SYSOP"), 1);
    EXPECT_EQ(current_holds_key("SYSOP"), 0);
    EXPECT_EQ(current_holds_key("demo"), 1);
    // With no current account the answer is 0, not a crash.
    current_account = nullptr;
    EXPECT_EQ(current_holds_key("demo"), 0);
}

TEST_F(channels_and_keys, user_id_start_and_sameness) {
    for (int c : std::initializer_list<int>{'A', 'Z', 'a', 'z', '0', '9'}) EXPECT_TRUE(is_user_id_start(c)) << char(c);
    // The whole int counts, not a part of it: the low seven bits of 0x1C1 are 0x41, the code of
    // 'A', and those of 200 are 0x48, the code of 'H'.
    for (int c : std::initializer_list<int>{'(', ' ', '_', '@', 0, 200, -1, 0x1C1}) EXPECT_FALSE(is_user_id_start(c)) << c;
    const struct {
        const char *a, *b;
        int16_t same;
    } cases[] = {{"ALICE", "ALICE", 1}, {"ALICE", "alice", 0}, {"ALICE", "ALICE ", 0},
                 {"", "", 0},           {"", "ALICE", 0},      {"ALICE", nullptr, 0}};
    // Two empty IDs don't count as the same user, a trailing space makes a difference, and a null
    // second ID gives 0.
    for (const auto& c : cases) EXPECT_EQ(same_user_id(c.a, c.b), c.same) << c.a;
}

TEST_F(channels_and_keys, records_out_of_range_are_none) {
    start_and_load({});
    EXPECT_EQ(channel_count, 4);
    EXPECT_EQ(channel_numbers[3], 4);
    // With four channels the valid indexes are 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(channel_record_of(4), nullptr);
    EXPECT_EQ(account_of(-1), nullptr);
}

TEST_F(channels_and_keys, bad_board_setups_are_refused) {
    const struct {
        const char* what;
        std::function<void(wgs::board_setup&)> spoil;
    } cases[] = {
        {"channel twice", [](auto& s) { s.channel_numbers = {1, 2, 1}; }},
        {"long user-ID", [](auto& s) { s.accounts.push_back({std::string(30, 'U'), {}, 0, false}); }},
        {"account twice", [](auto& s) { s.accounts.push_back({"ALICE", {}, 0, false}); }},
        {"keys too long", [](auto& s) { s.accounts.push_back({"KEYS", {std::string(190, 'K')}, 0, false}); }},
        {"comma in key", [](auto& s) { s.accounts.push_back({"KEYS", {"A,B"}, 0, false}); }},
        {"daily-at", [](auto& s) { s.daily_at = 86400; }},
        {"no data dir", [](auto& s) { s.data_dir.clear(); }},
    };
    for (const auto& c : cases) {
        // Each case spoils the shared setup, so it is put back afterwards; otherwise a later case
        // could throw because of an earlier fault.
        wgs::board_setup good = setup;
        c.spoil(setup);
        EXPECT_THROW(start(), wgs::bad_input) << c.what;
        setup = good;
    }
    // One character less than the refused key of 190, which fixes the limit from both sides.
    setup.accounts.push_back({"KEYS", {std::string(189, 'K')}, 0, false});
    EXPECT_NO_THROW(start());
}

}  // namespace
}  // namespace rtest
