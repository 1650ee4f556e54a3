/* Keyed data files through the module-facing services. */
#include "tests/host/runtime/runtime_fixture.h"

#include <cstring>

namespace rtest {
namespace {

using strings = std::vector<std::string>;

// Runs the module-facing data file services against real files in the data directory: a file is
// opened, put in use with use_data_file, worked on, and released with restore_data_file. Uses
// nest, and each keeps its own record last read, which is the one delete_record removes. Failures
// come back as 0, with an audit entry where the failure is more than a refused duplicate. This
// record, keyed by user-ID, is what most of the tests store.
struct bumped {
    char user_id[30];
    uint16_t date, time;
};
// 30 + 2 + 2 bytes without padding. The same 34 is passed as the record length when the file is
// opened, so the two must change together.
static_assert(sizeof(bumped) == 34);

// The braces zero the bytes behind the name, so no stray memory is stored. The name may have at
// most 29 characters. The date is 17 << 9 | 6 << 5 | 14, or 14 June 1997, and the time is 20 <<
// 11, or 20:00:00.
bumped record_for(const char* user) {
    bumped b{};
    std::strcpy(b.user_id, user);
    b.date = 0x22CE;
    b.time = 0xA000;
    return b;
}

class data_files : public runtime_test {
protected:
    void open_bumped_file() {
        start_and_load({});
        file = open_data_file("quellans.dat", 34, 0);
        ASSERT_NE(file, nullptr);
    }
    data_file* file = nullptr;
};

TEST_F(data_files, nested_use_keeps_the_outer_file_and_its_record_last_read) {
    open_bumped_file();
    use_data_file(file);
    for (const char* user : {"ALICE", "BOB"}) {
        const bumped b = record_for(user);
        ASSERT_EQ(insert_record(&b), 1);
    }
    bumped found{};
    // Makes ALICE the record last read in this file, which the delete further down depends on.
    ASSERT_EQ(read_by_key(&found, "ALICE", 0, READ_EQUAL, 0), 1);
    EXPECT_EQ(found.time, 0xA000);

    use_data_file(accounts_file);
    account_record bob{};
    ASSERT_EQ(read_by_key(&bob, "BOB", 0, READ_EQUAL, 0), 1);
    EXPECT_STREQ(bob.keys, "SYSOP,demo");
    restore_data_file();
    // None of these three services may disturb the file in use, whatever they look up themselves.
    today();
    now();
    current_holds_key("DEMO");

    // Must remove ALICE from the outer file, not the BOB record read from the accounts in between.
    EXPECT_EQ(delete_record(), 1);
    EXPECT_EQ(read_by_key(&found, "ALICE", 0, READ_EQUAL, 0), 0);
    EXPECT_EQ(read_by_key(&found, "BOB", 0, READ_EQUAL, 0), 1);
    restore_data_file();
    EXPECT_TRUE(events_of(wgs::event_type::audit).empty());
}

TEST_F(data_files, only_key_0_read_equal_on_a_file_in_use_finds_anything) {
    open_bumped_file();
    bumped b = record_for("ALICE");
    EXPECT_EQ(insert_record(&b), 0) << "no file in use";
    EXPECT_EQ(read_by_key(&b, "ALICE", 0, READ_EQUAL, 0), 0);
    use_data_file(file);
    ASSERT_EQ(insert_record(&b), 1);
    EXPECT_EQ(read_by_key(&b, "ALICE", 1, READ_EQUAL, 0), 0);
    EXPECT_EQ(read_by_key(&b, "ALICE", 0, READ_EQUAL - 1, 0), 0);
    EXPECT_EQ(read_by_key(&b, "ALICE", 0, READ_EQUAL, 0), 1);
    restore_data_file();
}

TEST_F(data_files, a_refused_duplicate_is_quiet_a_failed_write_is_audited) {
    open_bumped_file();
    use_data_file(file);
    bumped b = record_for("ALICE");
    ASSERT_EQ(insert_record(&b), 1);
    // Changes a field outside the key, so the refusal below rests on the user-ID alone.
    b.time = 1;
    EXPECT_EQ(insert_record(&b), 0);
    EXPECT_TRUE(events_of(wgs::event_type::audit).empty());
    // Inserting a record doesn't count as reading it, so there is nothing to delete.
    EXPECT_EQ(delete_record(), 0) << "nothing read yet";
    restore_data_file();
    EXPECT_EQ(transcript(), (strings{"load SCRIPTED Scripted Module",
                                     "audit wgserver data file error | quellans.dat: no record read to delete"}));
}

TEST_F(data_files, accounts_dat_is_rewritten_from_the_accounts_of_each_start) {
    setup.accounts.push_back({"CAROL", {"A", "B"}, 0x01800000, true});
    start();
    // The second start has CAROL alone. ALICE was in the file after the first start, so finding
    // her later would mean that old records had survived.
    setup.accounts = {{"CAROL", {"A", "B"}, 0x01800000, true}};
    start();
    use_data_file(accounts_file);
    account_record carol{};
    ASSERT_EQ(read_by_key(&carol, "CAROL", 0, READ_EQUAL, 0), 1);
    EXPECT_STREQ(carol.keys, "A,B");
    EXPECT_EQ(carol.account_flags, 1);
    EXPECT_EQ(carol.flags, 0x01800000u);
    EXPECT_EQ(read_by_key(&carol, "ALICE", 0, READ_EQUAL, 0), 0);
    restore_data_file();
}

TEST_F(data_files, a_data_file_that_is_not_ours_stops_the_load_and_stays_as_it_was) {
    write_file(data_dir / "quellans.dat", "not a database");
    script s;
    // The error is raised inside the module's start-up and has to come out through load.
    s.init = [] { open_data_file("quellans.dat", 34, 0); };
    start();
    EXPECT_THROW(load(s), wgs::bad_input);
    EXPECT_EQ(read_file(data_dir / "quellans.dat"), "not a database");
}

}  // namespace
}  // namespace rtest
