/*
** The host serves reads of its account file from memory and writes through
** to the file. What can go wrong is a copy that parts from the file: a
** write through one handle that another does not see, a record read or
** deleted that the file does not hold, a deletion refused otherwise than
** the file would refuse it.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host_services.h"
#include "runtime/keyed_file.h"
#include "runtime/host_runtime.h"
#include "tests/module/support/scratch_dir.h"

namespace {

account_record record_of(const char* user_id, uint32_t flags) {
    account_record a{};
    std::strcpy(a.user_id, user_id);
    std::strcpy(a.keys, "GUEST");
    a.flags = flags;
    return a;
}

class account_file : public ::testing::Test {
protected:
    void SetUp() override {
        wgs::board_setup setup;
        setup.channel_numbers = {1};
        setup.start = wgs::from_civil({1997, 6, 14, 20, 0, 0});
        setup.data_dir = dir_.path() / "data";
        setup.modules_dir = dir_.path();
        setup.accounts = {{"ALICE", {"DEMO"}, 0x00800000, false}, {"BOB", {"SYSOP", "guest"}, 0, true}};
        wgs::host_start(setup, [this](const wgs::event& e) {
            if (e.type == wgs::event_type::audit) audits.push_back(e.detail);
        });
        own = open_data_file("accounts.dat", sizeof(account_record), 0);
        ASSERT_NE(own, nullptr);
    }

    /* The record as a handle reads it; empty when it finds none. */
    static std::string read(data_file* handle, const char* key) {
        account_record a{};
        use_data_file(handle);
        const int16_t found = read_by_key(&a, key, 0, READ_EQUAL, 0);
        restore_data_file();
        return found ? std::string(reinterpret_cast<const char*>(&a), sizeof a) : std::string();
    }

    /* The record as the file on disk holds it, through a connection of its own. */
    std::string on_disk(const char* key) const {
        auto f = wgs::keyed_file::open_existing(dir_.path() / "data" / "accounts.dat");
        account_record a{};
        return f->read_equal(key, &a) ? std::string(reinterpret_cast<const char*>(&a), sizeof a) : std::string();
    }

    void expect_alike(const char* key) const {
        const std::string disk = on_disk(key);
        EXPECT_EQ(read(accounts_file, key), disk) << key;
        EXPECT_EQ(read(own, key), disk) << key;
    }

    data_file* own = nullptr;   /* a module's own handle on the account file */
    std::vector<std::string> audits;

private:
    qtest::scratch_dir dir_;
};

TEST_F(account_file, every_handle_reads_what_the_file_holds) {
    const std::string too_long(sizeof(account_record) + 5, 'A');
    for (const char* key : {"ALICE", "BOB", "bob", "ALIC", "ALICEX", "", "NOBODY", too_long.c_str()})
        expect_alike(key);
    ASSERT_FALSE(on_disk("BOB").empty());
    account_record bob{};
    std::memcpy(&bob, read(accounts_file, "BOB").data(), sizeof bob);
    EXPECT_STREQ(bob.keys, "SYSOP,guest");
    EXPECT_EQ(bob.account_flags, 1);
}

TEST_F(account_file, a_write_through_any_handle_reaches_the_file_and_every_handle) {
    const account_record carol = record_of("CAROL", 7);
    use_data_file(own);
    ASSERT_EQ(insert_record(&carol), 1);
    restore_data_file();
    expect_alike("CAROL");
    EXPECT_EQ(read(accounts_file, "CAROL"), std::string(reinterpret_cast<const char*>(&carol), sizeof carol));

    const account_record second = record_of("CAROL", 8);
    use_data_file(accounts_file);
    EXPECT_EQ(insert_record(&second), 0) << "a duplicate is refused and the older record stays";
    account_record a{};
    ASSERT_EQ(read_by_key(&a, "CAROL", 0, READ_EQUAL, 0), 1);
    EXPECT_EQ(a.flags, 7u);
    EXPECT_EQ(delete_record(), 1);
    restore_data_file();
    expect_alike("CAROL");
    EXPECT_TRUE(read(own, "CAROL").empty());
    expect_alike("ALICE");
    EXPECT_TRUE(audits.empty());
}

/* Each refusal is the one keyed_file gives for a file it reads itself. */
TEST_F(account_file, a_deletion_is_refused_as_the_file_would_refuse_it) {
    account_record a{};
    use_data_file(accounts_file);
    EXPECT_EQ(delete_record(), 0) << "nothing read yet";
    ASSERT_EQ(read_by_key(&a, "ALICE", 0, READ_EQUAL, 0), 1);
    ASSERT_EQ(read_by_key(&a, "NOBODY", 0, READ_EQUAL, 0), 0);
    EXPECT_EQ(delete_record(), 0) << "a read that found nothing leaves nothing to delete";
    ASSERT_EQ(read_by_key(&a, "BOB", 0, READ_EQUAL, 0), 1);

    use_data_file(own);
    ASSERT_EQ(read_by_key(&a, "BOB", 0, READ_EQUAL, 0), 1);
    EXPECT_EQ(delete_record(), 1);
    EXPECT_EQ(delete_record(), 0) << "one deletion per read";
    restore_data_file();
    EXPECT_EQ(delete_record(), 0) << "the other handle took it";
    restore_data_file();
    expect_alike("BOB");
    expect_alike("ALICE");
    EXPECT_EQ(audits, (std::vector<std::string>{"accounts.dat: no record read to delete",
                                                "accounts.dat: no record read to delete",
                                                "accounts.dat: no record read to delete",
                                                "accounts.dat: the record read is no longer there"}));
}

/* An account the sysop changed while the board runs: every handle, the
** file on disk and the key system see it as it now is, and see no more of
** one he removed; the others are left as they were. */
TEST_F(account_file, an_account_changed_added_or_removed_while_running_is_seen_everywhere) {
    const std::string bob_before = on_disk("BOB");
    wgs::host_put_account({"ALICE", {"WATCHER"}, 0x10, false});
    wgs::host_put_account({"CARL", {"EXEMPT"}, 0, true});
    for (const char* key : {"ALICE", "BOB", "CARL"}) expect_alike(key);
    account_record alice{};
    std::memcpy(&alice, on_disk("ALICE").data(), sizeof alice);
    EXPECT_STREQ(alice.keys, "WATCHER");
    EXPECT_EQ(alice.flags, 0x10u);
    EXPECT_EQ(user_holds_key("ALICE", "watcher"), 1);
    EXPECT_EQ(user_holds_key("ALICE", "DEMO"), 0) << "the keys are replaced, not added to";
    EXPECT_EQ(user_holds_key("CARL", "EXEMPT"), 1);
    EXPECT_EQ(on_disk("BOB"), bob_before);

    wgs::host_remove_account("ALICE");
    for (const char* key : {"ALICE", "BOB", "CARL"}) expect_alike(key);
    EXPECT_TRUE(on_disk("ALICE").empty());
    EXPECT_EQ(user_holds_key("ALICE", "WATCHER"), 0);
    std::vector<std::string> ids;
    for (const auto& a : wgs::host_accounts()) ids.push_back(a.user_id);
    EXPECT_EQ(ids, (std::vector<std::string>{"BOB", "CARL"}));
    EXPECT_TRUE(audits.empty());
}

}  // namespace

/* A user logs on with his account as it is when he calls, whenever the
** sysop changed, added or removed it: the line's record and its key tests
** both follow it, and on a line he holds now the key tests do too. */
TEST_F(account_file, a_log_on_after_an_account_changed_while_running_gets_the_account_as_it_is) {
    const struct {
        wgs::account_setup put;
        const char* key;
    } cases[] = {{{"ALICE", {"WATCHER"}, 0x10, false}, "WATCHER"}, {{"CARL", {"EXEMPT"}, 0x20, true}, "EXEMPT"}};
    for (const auto& c : cases) {
        wgs::host_put_account(c.put);
        wgs::host_logon(c.put.user_id, 1);
        const account_record* line = account_of(0);
        EXPECT_STREQ(line->keys, c.key) << c.put.user_id;
        EXPECT_EQ(line->flags, c.put.flags) << c.put.user_id;
        EXPECT_EQ(line->account_flags, c.put.uncounted ? 1 : 0) << c.put.user_id;
        ASSERT_TRUE(find_online(c.put.user_id.c_str(), 1));
        EXPECT_EQ(other_holds_key(c.key), 1) << c.put.user_id;
        EXPECT_EQ(other_holds_key("DEMO"), 0) << c.put.user_id;
        wgs::host_logoff(c.put.user_id);
    }
}

TEST_F(account_file, an_account_removed_while_running_holds_no_key_on_line_or_at_his_next_log_on) {
    wgs::host_logon("ALICE", 1);
    ASSERT_TRUE(find_online("ALICE", 1));
    ASSERT_EQ(other_holds_key("DEMO"), 1);
    wgs::host_remove_account("ALICE");
    EXPECT_EQ(other_holds_key("DEMO"), 0) << "on-line when removed";
    wgs::host_logoff("ALICE");
    wgs::host_logon("ALICE", 1);
    EXPECT_STREQ(account_of(0)->keys, "");
    EXPECT_EQ(account_of(0)->flags, 0u);
    ASSERT_TRUE(find_online("ALICE", 1));
    EXPECT_EQ(other_holds_key("DEMO"), 0) << "logged on after the removal";
}
