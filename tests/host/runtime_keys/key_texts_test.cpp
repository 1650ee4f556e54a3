/*
** The host answers key tests from the key names its accounts list. What
** can go wrong is an answer kept for a text or a user that has changed
** since: a buffer reused for another key name, a
** channel record that another user has taken over, a user-ID that only
** begins like the one asked about before.
*/
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host_services.h"
#include "runtime/host_runtime.h"
#include "tests/module/support/scratch_dir.h"

namespace {

const std::string long_id(29, 'L');   /* as long as a user-ID can be */

class key_texts : public ::testing::Test {
protected:
    void SetUp() override {
        wgs::board_setup setup;
        setup.channel_numbers = {1, 2};
        setup.start = wgs::from_civil({1997, 6, 14, 20, 0, 0});
        setup.data_dir = dir_.path() / "data";
        setup.modules_dir = dir_.path();
        setup.accounts = {{"ALICE", {"DEMO"}, 0, false},
                          {"BOB", {"Sysop", "guest"}, 0, false},
                          {long_id, {"DEMO"}, 0, false}};
        wgs::host_start(setup, [](const wgs::event&) {});
    }

private:
    qtest::scratch_dir dir_;
};

TEST_F(key_texts, a_buffer_reused_for_another_name_is_answered_for_that_name) {
    char key[16];
    const struct {
        const char* name;
        int16_t alice, bob;
    } cases[] = {
        {"DEMO", 1, 0}, {"SYSOP", 0, 1}, {"Guest", 0, 1}, {"DEM", 0, 0}, {"NOSUCHKEY", 0, 0}, {"demo", 1, 0},
    };
    for (int round = 0; round < 2; round++)
        for (const auto& c : cases) {
            std::strcpy(key, c.name);
            EXPECT_EQ(user_holds_key("ALICE", key), c.alice) << c.name;
            EXPECT_EQ(user_holds_key("BOB", key), c.bob) << c.name;
        }
}

TEST_F(key_texts, a_buffer_reused_for_another_user_is_answered_for_that_user) {
    char user[32];
    for (const char* id : {"ALICE", "BOB", "ALICE", "NOBODY", "ALICE"}) {
        std::strcpy(user, id);
        EXPECT_EQ(user_holds_key(user, "DEMO"), std::string(id) == "ALICE" ? 1 : 0) << id;
    }
}

TEST_F(key_texts, a_channel_taken_over_by_another_user_is_answered_for_him) {
    wgs::host_logon("ALICE", 1);
    ASSERT_TRUE(find_online("ALICE", 1));
    const account_record* record = other_account;
    EXPECT_EQ(other_holds_key("DEMO"), 1);
    wgs::host_logoff("ALICE");
    wgs::host_logon("BOB", 1);
    ASSERT_TRUE(find_online("BOB", 1));
    ASSERT_EQ(other_account, record);
    EXPECT_EQ(other_holds_key("DEMO"), 0);
    EXPECT_EQ(other_holds_key("SYSOP"), 1);
}

TEST_F(key_texts, a_line_record_whose_user_id_a_module_rewrote_is_answered_for_the_user_id_there) {
    wgs::host_logon("ALICE", 1);
    account_record* record = account_of(0);
    EXPECT_EQ(user_holds_key(record->user_id, "DEMO"), 1);
    std::strcpy(record->user_id, "BOB");
    EXPECT_EQ(user_holds_key(record->user_id, "DEMO"), 0);
    EXPECT_EQ(user_holds_key(record->user_id, "SYSOP"), 1);
    std::strcpy(record->user_id, "ALICE");
    EXPECT_EQ(user_holds_key(record->user_id, "DEMO"), 1);
}

/* Cut to the length of an account's user-ID, the longer one would match. */
TEST_F(key_texts, a_user_id_longer_than_an_account_holds_is_nobody) {
    EXPECT_EQ(user_holds_key(long_id.c_str(), "DEMO"), 1);
    EXPECT_EQ(user_holds_key((long_id + "X").c_str(), "DEMO"), 0);
    EXPECT_EQ(user_holds_key(long_id.c_str(), "DEMO"), 1);
}

/* Many texts at addresses of their own: the answers stay right. */
TEST_F(key_texts, many_key_texts_at_new_addresses_are_answered_alike) {
    std::vector<std::string> texts;
    for (int i = 0; i < 300; i++)
        texts.push_back(i % 3 == 0 ? "DEMO" : i % 3 == 1 ? "sysop" : "KEY" + std::to_string(i));
    for (int round = 0; round < 2; round++)
        for (size_t i = 0; i < texts.size(); i++) {
            EXPECT_EQ(user_holds_key("ALICE", texts[i].c_str()), i % 3 == 0 ? 1 : 0) << i;
            EXPECT_EQ(user_holds_key("BOB", texts[i].c_str()), i % 3 == 1 ? 1 : 0) << i;
        }
}

/* An option text, which the host hands out and keeps, is answered as its
** name, as the same name elsewhere is. */
class option_key_texts : public ::testing::Test {
protected:
    void SetUp() override {
        qtest::write_file(dir_.path() / "KEYS.MCV",
                          "[options]\n1 = \"DEMO\"\n2 = \"sysop\"\n3 = \"\"\n4 = \"NOSUCHKEY\"\n5 = \"LAST\"\n"
                          "6 = \"K5\"\n");
        wgs::board_setup setup;
        setup.channel_numbers = {1, 2};
        setup.start = wgs::from_civil({1997, 6, 14, 20, 0, 0});
        setup.data_dir = dir_.path() / "data";
        setup.modules_dir = dir_.path();
        /* The fillers take the first 64 names, so that the names asked
        ** about are numbered high. */
        for (int filler = 0; filler < 2; filler++) {
            wgs::account_setup a{fmt::format("FILLER{}", filler), {}, 0, false};
            for (int n = 0; n < 32; n++) a.keys.push_back(fmt::format("K{}", 32 * filler + n));
            setup.accounts.push_back(a);
        }
        setup.accounts.push_back({"ALICE", {"LAST", "DEMO", "K5"}, 0, false});
        setup.accounts.push_back({"BOB", {"Sysop"}, 0, false});
        wgs::host_start(setup, [](const wgs::event&) {});
        ASSERT_NE(open_config("KEYS.MCV"), nullptr);
        wgs::host_logon("ALICE", 1);
        wgs::host_logon("BOB", 2);
    }

private:
    qtest::scratch_dir dir_;
};

TEST_F(option_key_texts, each_is_answered_as_its_name_for_a_line_a_record_elsewhere_and_a_user_id) {
    const struct {
        int16_t option;
        int16_t alice, bob;
    } cases[] = {{1, 1, 0}, {2, 0, 1}, {3, 0, 0}, {4, 0, 0}, {5, 1, 0}, {6, 1, 0}};
    for (int round = 0; round < 2; round++)
        for (const auto& c : cases) {
            const char* text = option_text(c.option);
            ASSERT_EQ(option_text(c.option), text) << "the host hands a text out at one address";
            char copy[32];
            std::strcpy(copy, text);
            for (const auto& [user, expected] : {std::pair{"ALICE", c.alice}, std::pair{"BOB", c.bob}}) {
                ASSERT_TRUE(find_online(user, 1));
                EXPECT_EQ(other_holds_key(text), expected) << user << " " << c.option;
                EXPECT_EQ(other_holds_key(copy), expected) << user << " " << c.option;
                account_record elsewhere = *other_account;
                other_account = &elsewhere;
                EXPECT_EQ(other_holds_key(text), expected) << user << " " << c.option;
                EXPECT_EQ(user_holds_key(user, text), expected) << user << " " << c.option;
            }
        }
}

/* A record that lies in the host's channel table but is no line's account
** is read as the user-ID it holds, not taken for the line's user. */
TEST_F(option_key_texts, a_record_inside_the_channel_table_that_is_no_account_is_nobody) {
    ASSERT_TRUE(find_online("ALICE", 1));
    const char* demo = option_text(1);
    ASSERT_EQ(other_holds_key(demo), 1);
    other_account = reinterpret_cast<account_record*>(channel_record_of(other_channel));
    ASSERT_EQ(other_account->user_id[0], '\0');
    EXPECT_EQ(other_holds_key(demo), 0);
    EXPECT_EQ(other_holds_key(option_text(5)), 0);
}

TEST_F(option_key_texts, a_line_given_to_another_user_is_answered_for_him) {
    const char* last = option_text(5);
    const char* sysop = option_text(2);
    ASSERT_TRUE(find_online("ALICE", 1));
    const account_record* line = other_account;
    EXPECT_EQ(other_holds_key(last), 1);
    wgs::host_logoff("ALICE");
    EXPECT_EQ(other_holds_key(last), 0) << "a free line holds no keys";
    wgs::host_connect(1);
    EXPECT_EQ(other_holds_key(last), 0) << "nor does a caller logging on";
    wgs::host_drop(1);
    wgs::host_logoff("BOB");
    wgs::host_logon("BOB", 1);
    ASSERT_TRUE(find_online("BOB", 1));
    ASSERT_EQ(other_account, line);
    EXPECT_EQ(other_holds_key(last), 0);
    EXPECT_EQ(other_holds_key(sysop), 1);
}

/* A second board has accounts of its own: nothing is kept from the first. */
TEST_F(key_texts, a_new_board_forgets_the_keys_of_the_last) {
    const char* demo = "DEMO";
    EXPECT_EQ(user_holds_key("ALICE", demo), 1);
    qtest::scratch_dir other;
    wgs::board_setup setup;
    setup.channel_numbers = {1};
    setup.start = wgs::from_civil({1997, 6, 14, 20, 0, 0});
    setup.data_dir = other.path();
    setup.modules_dir = other.path();
    setup.accounts = {{"ALICE", {"GUEST"}, 0, false}};
    wgs::host_start(setup, [](const wgs::event&) {});
    EXPECT_EQ(user_holds_key("ALICE", demo), 0);
    EXPECT_EQ(user_holds_key("ALICE", "GUEST"), 1);
}

}  // namespace
