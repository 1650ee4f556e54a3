/*
** A data folder whose disk fills while the board runs: the writes the disk
** refuses are kept in memory, in order, for the module to read as written,
** and put in the file once there is room (at the next write, or on the
** host's timer); those that still cannot be written at shutdown are named.
*/
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "full_file_system.h"
#include "runtime/host_runtime.h"
#include "runtime/kept_writes.h"
#include "services/host_services.h"
#include "runtime/keyed_file.h"
#include "tests/module/support/module_board.h"

namespace {

namespace fs = std::filesystem;
using qtest::account;
using qtest::module_board;
using wgs::kept_writes;
using wgs::testing::full_file_system;

/* The keys in the file as another program reads it from the disk. */
std::set<std::string> keys_on_disk(const fs::path& file) {
    // A connection of its own, opened read-only, sees just what has been committed to the file.
    // Writes that are still in the host's memory do not show up here, and the tests rely on that
    // difference.
    sqlite3* db = nullptr;
    std::set<std::string> keys;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT key FROM records", -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // The key column is read as a blob with its length, since SQLite does not promise a terminator
    // after a blob. Its pointer holds only until the next step, so the bytes are copied into the
    // set at once.
    while (sqlite3_step(st) == SQLITE_ROW)
        keys.emplace(static_cast<const char*>(sqlite3_column_blob(st, 0)), size_t(sqlite3_column_bytes(st, 0)));
    // The statement goes before the connection: sqlite3_close refuses to close while one is still
    // unfinalized.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return keys;
}

// Builds an 8-byte record with the key at its front, a NUL after it and the fill in what is left:
// ANNA with 'a' gives "ANNA", NUL, "aaa". The key may have at most 7 characters, or the result
// grows past the 8 bytes the files here are opened with. The fill tells apart two records of the
// same key.
std::string record_of(const std::string& key, char fill) {
    std::string r(8, fill);
    r.replace(0, key.size() + 1, key.c_str(), key.size() + 1);
    return r;
}

bool event_for(const module_board& b, wgs::event_type type, const std::string& user) {
    for (const auto& e : b.events_of(type))
        if (e.user == user) return true;
    return false;
}

// Gives each test a small file system of its own, which it can fill and empty again. Files are
// opened or boards started while there is still room, then fill() makes the later writes fail.
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the tests need not ask again
        // whether the disk was made.
        if (!disk_.made()) GTEST_SKIP() << "this machine cannot mount a file system for this user";
    }
    const fs::path& folder() const { return folder_; }
    void fill() const { disk_.fill(); }
    // Deleting the filler is what frees the space. fs::remove only returns false for a name that
    // is not there, so a wrong name would show up later, as writes that are still kept.
    void make_room() const { fs::remove(folder_ / "filler"); }

private:
    // The order of these three members matters: each is built from the one before, and destruction
    // runs backwards, so the file system object goes before the scratch folder it lies in.
    qtest::scratch_dir root_;
    fs::path folder_ = root_.path() / "disk";
    full_file_system disk_{folder_};
};

TEST_F(FullDisk, KeptWritesAreReadAsWrittenInOrderAndTheNextWriteWithRoomPutsThemAllInTheFile) {
    const fs::path file = folder() / "kept.dat";
    auto keyed = wgs::keyed_file::open(file, 8);
    kept_writes kept(*keyed);
    fill();

    using o = kept_writes::outcome;
    // The steps build on each other. The second ANNA is refused because the kept one already
    // counts as a record, though the file has none; CARL is in neither place, so there is nothing
    // to remove.
    const struct {
        const char* what;
        bool insert;           /* else the removal of the key */
        std::string key;
        char fill;
        o expected;
    } steps[] = {
        {"a record the disk has no room for", true, "ANNA", 'a', o::kept},
        {"the same key again, while kept", true, "ANNA", 'b', o::refused},
        {"another", true, "BERT", 'b', o::kept},
        {"a removal of a record nobody has", false, "CARL", 0, o::refused},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        const std::string record = record_of(s.key, s.fill);
        EXPECT_EQ(s.insert ? kept.insert(record.data()) : kept.erase(s.key), s.expected) << kept.last_error();
    }
    // The removal does not cancel the kept insertion; it is queued behind it as a write of its
    // own.
    EXPECT_EQ(kept.erase("ANNA"), o::kept);
    // last_for has three answers: a null pointer when no write of the key is kept, an empty
    // optional when the last one is a removal, and otherwise the record.
    ASSERT_NE(kept.last_for("ANNA"), nullptr);
    EXPECT_FALSE(kept.last_for("ANNA")->has_value()) << "a read after the removal finds the record";
    const std::string again = record_of("ANNA", 'c');
    EXPECT_EQ(kept.insert(again.data()), o::kept) << kept.last_error();
    EXPECT_EQ(*kept.last_for("ANNA"), again);
    EXPECT_EQ(kept.last_for("CARL"), nullptr);
    EXPECT_EQ(kept.names(), (std::vector<std::string>{"put ANNA", "put BERT", "removed ANNA", "put ANNA"}));
    EXPECT_EQ(keys_on_disk(file), std::set<std::string>{});

    make_room();
    const std::string dora = record_of("DORA", 'd');
    // The four kept writes go out first and DORA after them, all within this one call, so the
    // outcome is written and nothing stays behind.
    EXPECT_EQ(kept.insert(dora.data()), o::written) << kept.last_error();
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(keys_on_disk(file), (std::set<std::string>{"ANNA", "BERT", "DORA"}));
    std::string read(8, '\0');
    ASSERT_TRUE(keyed->read_equal("ANNA", read.data()));
    // The 'c' record can be there only if insertion, removal and second insertion were replayed in
    // that order; otherwise ANNA would be missing or still carry 'a'.
    EXPECT_EQ(read, again) << "the kept writes reached the file out of order";
}

TEST_F(FullDisk, WritesPastWhatMayBeKeptAreRefusedAsTheDiskRefusedThem) {
    const fs::path file = folder() / "kept.dat";
    auto keyed = wgs::keyed_file::open(file, 8);
    const size_t one_write = 2 + 8 + 64;   /* key, record, and what keeping it costs */
    // One write costs 2 + 8 + 64 = 74 bytes, so the limit is 148. K1 and K2 use it up exactly and
    // are both kept; K3 would need 222.
    kept_writes kept(*keyed, 2 * one_write);
    fill();
    for (const char* key : {"K1", "K2"}) {
        const std::string r = record_of(key, 'k');
        EXPECT_EQ(kept.insert(r.data()), kept_writes::outcome::kept) << key;
    }
    const std::string third = record_of("K3", 'k');
    EXPECT_EQ(kept.insert(third.data()), kept_writes::outcome::refused);
    EXPECT_EQ(kept.last_error(), "No space left on device, and 148 bytes of its writes are kept in memory already");
    EXPECT_EQ(kept.erase("K1"), kept_writes::outcome::refused) << "a removal is kept at a cost too";
    EXPECT_EQ(kept.names(), (std::vector<std::string>{"put K1", "put K2"}));
    EXPECT_EQ(kept.last_for("K3"), nullptr);

    make_room();
    EXPECT_EQ(kept.insert(third.data()), kept_writes::outcome::written);
    EXPECT_EQ(keys_on_disk(file), (std::set<std::string>{"K1", "K2", "K3"}));
}

/* Each kept write is synced as it goes out: a long backlog goes a handful
** before each write, not all of it at once. */
TEST_F(FullDisk, ABacklogGoesOutAHandfulAtATimeAndStillInOrder) {
    const fs::path file = folder() / "kept.dat";
    auto keyed = wgs::keyed_file::open(file, 8);
    kept_writes kept(*keyed);
    fill();
    // Four more than one write puts out, so the next insertion cannot empty the queue.
    const size_t backlog = kept_writes::most_at_once + 4;
    std::set<std::string> all;
    for (size_t n = 0; n < backlog; n++) {
        std::string key = "K";   /* appended: g++ 12 at -O3 takes "K" + ... for an overlapping copy */
        key += std::to_string(n);
        all.insert(key);
        const std::string r = record_of(key, 'k');
        ASSERT_EQ(kept.insert(r.data()), kept_writes::outcome::kept) << key;
    }
    make_room();
    const std::string last = record_of("LAST", 'l');
    // This call puts out most_at_once of the older writes and leaves four. LAST has to queue
    // behind them although the disk has room now, which makes five kept.
    EXPECT_EQ(kept.insert(last.data()), kept_writes::outcome::kept) << "the new write went ahead of older ones";
    EXPECT_EQ(kept.size(), backlog - kept_writes::most_at_once + 1);
    EXPECT_EQ(keys_on_disk(file).size(), kept_writes::most_at_once);
    EXPECT_TRUE(kept.write_out());
    all.insert("LAST");
    EXPECT_EQ(keys_on_disk(file), all);
}

TEST_F(FullDisk, PuttingKeptWritesOutNeverWaitsForAnotherProgramsLock) {
    const fs::path file = folder() / "kept.dat";
    auto keyed = wgs::keyed_file::open(file, 8);
    kept_writes kept(*keyed);
    fill();
    const std::string anna = record_of("ANNA", 'a');
    ASSERT_EQ(kept.insert(anna.data()), kept_writes::outcome::kept);
    // With room again, the lock taken below is the one thing left that can stop the write.
    make_room();

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without any change being made.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(kept.write_out());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    EXPECT_EQ(kept.names(), std::vector<std::string>{"put ANNA"});
    EXPECT_TRUE(kept.take_dropped().empty()) << "a locked file is no reason to drop a write";
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_TRUE(kept.write_out());
    EXPECT_EQ(keys_on_disk(file), std::set<std::string>{"ANNA"});
}

/* Three guarded lines, all taken: a poll every 20 s, a bump 10 s after the
** warning, the delay window open (17:00 to 01:00 in the shipped file). */
qtest::board_plan busy_board(const fs::path& data) {
    qtest::board_plan plan;
    plan.channels = {1, 2, 3};
    plan.clock = qtest::at(2024, 1, 15, 18, 0, 0);
    plan.accounts = {account("ALICE", {"DEMO"}), account("DAVE", {"DEMO"}), account("ERIN", {"DEMO"}),
                     account("BOB", {"MEMBER"}), account("CAROL", {"MEMBER"})};
    plan.options = {{15, "0"}, {16, "20"}, {17, "1"}, {18, "3"}, {19, "10"}};
    plan.data_dir = data;
    return plan;
}

/* Line 1 is the DEMO caller's: each fills the board and is bumped from it. */
const std::vector<std::string> bumped_in_turn = {"ALICE", "DAVE", "ERIN"};

void bump_each_in_turn(module_board& b) {
    b.logon("BOB", 2);
    b.logon("CAROL", 3);
    for (const auto& user : bumped_in_turn) {
        b.logon(user, 1);
        b.wait(40);
        EXPECT_TRUE(event_for(b, wgs::event_type::hangup, user)) << user << " was not bumped";
    }
}

TEST_F(FullDisk, BumpsAreKeptTheirCallBacksRefusedAndTheRecordsReachTheFileWhenThereIsRoom) {
    module_board b(busy_board(folder() / "data"));
    fill();
    bump_each_in_turn(b);

    const auto kept = b.audits_titled("wgserver data file writes kept");
    ASSERT_EQ(kept.size(), 1u) << "keeping is audited once, not once per write";
    EXPECT_EQ(kept[0].detail, "quellans.dat: No space left on device; its writes are kept in memory until it takes them");
    EXPECT_TRUE(b.audits_titled("wgserver data file error").empty());
    b.clear_events();
    for (const auto& user : bumped_in_turn) {
        b.logon(user, 1);
        // The refusal has to come from the kept record, since the file is still without any, as
        // the check after this loop shows.
        EXPECT_TRUE(event_for(b, wgs::event_type::refused, user)) << user << " called back at once";
        EXPECT_FALSE(event_for(b, wgs::event_type::logon, user)) << user << " called back at once and was let in";
    }
    EXPECT_EQ(keys_on_disk(folder() / "data" / "quellans.dat"), std::set<std::string>{});

    make_room();
    // The start and the end of keeping are audited under the same title, so the earlier entry must
    // go for the count below to be one.
    b.clear_events();
    b.wait(6);   /* no write comes: the host's timer puts them out */
    EXPECT_EQ(keys_on_disk(folder() / "data" / "quellans.dat"),
              std::set<std::string>(bumped_in_turn.begin(), bumped_in_turn.end()));
    const auto written = b.audits_titled("wgserver data file writes kept");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].detail, "quellans.dat: every kept write is in the file");
}

TEST_F(FullDisk, AShutdownPutsTheKeptWritesInTheFileOrNamesThoseLostInTheAuditTrailAndOnStandardError) {
    const fs::path data = folder() / "data";
    const std::string lost = "3 writes lost (No space left on device): put ALICE, put DAVE, put ERIN";
    for (const bool room_again : {false, true}) {
        SCOPED_TRACE(room_again ? "room again just before the shutdown" : "still full at the shutdown");
        // The second pass starts from an empty folder, so no record of the first can pass for one
        // written at this shutdown.
        fs::remove_all(data);
        module_board b(busy_board(data));
        fill();
        bump_each_in_turn(b);
        if (room_again) make_room();
        ::testing::internal::CaptureStderr();
        // Standard error is captured around the shutdown alone, so the exact comparison below is
        // not upset by what the board says earlier.
        wgs::host_shutdown();
        const std::string said = ::testing::internal::GetCapturedStderr();

        const auto audited = b.audits_titled("wgserver data file writes lost");
        if (room_again) {
            EXPECT_TRUE(audited.empty());
            EXPECT_EQ(said, "");
            EXPECT_EQ(keys_on_disk(data / "quellans.dat"),
                      std::set<std::string>(bumped_in_turn.begin(), bumped_in_turn.end()));
        } else {
            ASSERT_EQ(audited.size(), 1u);
            EXPECT_EQ(audited[0].detail, "quellans.dat: " + lost);
            EXPECT_EQ(said, (data / "quellans.dat").string() + ": " + lost + "\n");
            EXPECT_EQ(keys_on_disk(data / "quellans.dat"), std::set<std::string>{});
            // The next pass starts a new board on this same disk and needs the space for its
            // files.
            make_room();
        }
    }
}

/* The accounts go into accounts.dat as one write: a start that the disk
** has no room for leaves the file with the accounts it had. */
TEST_F(FullDisk, AStartWhoseAccountsTheDiskCannotTakeLeavesTheAccountFileAsItWas) {
    wgs::board_setup setup;
    setup.channel_numbers = {1};
    setup.start = wgs::from_civil({2024, 6, 14, 19, 0, 0});
    setup.data_dir = folder() / "data";
    setup.modules_dir = folder();
    setup.accounts = {{"ANNA", {"DEMO"}}, {"BERT", {"MEMBER"}}};
    wgs::host_start(setup, [](const wgs::event&) {});
    // The first host is ended before its file is read and a second start is made on the same
    // folder.
    wgs::host_abandon();
    const fs::path file = setup.data_dir / "accounts.dat";
    ASSERT_EQ(keys_on_disk(file), (std::set<std::string>{"ANNA", "BERT"}));

    /* Twice the records the whole disk holds. */
    setup.accounts.clear();
    // No filler is used here: the accounts alone come to about 524288 bytes, twice 256 KiB, so
    // space runs out partway through them.
    for (int n = 0; n < 2 * 256 * 1024 / int(sizeof(account_record)); n++)
        setup.accounts.push_back({"USER" + std::to_string(n), {"GUEST"}});
    try {
        wgs::host_start(setup, [](const wgs::event&) {});
        ADD_FAILURE() << "the start was not refused";
    } catch (const wgs::bad_input& e) {
        EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
    }
    // The new list has neither ANNA nor BERT, so this shows both that the old accounts were not
    // removed and that none of the USER records that would have fitted got in.
    EXPECT_EQ(keys_on_disk(file), (std::set<std::string>{"ANNA", "BERT"}));
}

}  // namespace
