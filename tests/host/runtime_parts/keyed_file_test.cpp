/*
 * Runs the keyed data file through its calls against real files in a scratch directory. Records
 * are built by one helper and compared whole, so the zero padding counts as much as the key and
 * payload. Refusals at opening are checked by their message, and where the file must not change,
 * its bytes are compared before and after and the directory is counted for leftovers. SQLite is
 * called directly where a test needs a foreign, damaged or locked database. A forked child plays
 * the writer that is killed or that holds the lock.
 */
#include "runtime/keyed_file.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/module/support/scratch_dir.h"
#include "tests/host/runtime_parts/bad_input_of.h"

namespace {

using wgs::keyed_file;

// The record length used wherever a test does not need another one. It also appears as 34 in the
// message expected when a file is opened with the wrong length.
constexpr size_t bump_length = 34;

/* A record: the key with its zero, then the payload, zero-filled. */
std::vector<uint8_t> record(const std::string& key, const std::string& payload = "", size_t length = bump_length) {
    // The zero fill supplies both the key's terminating zero and the padding, so neither is
    // written separately below.
    std::vector<uint8_t> r(length, 0);
    memcpy(r.data(), key.data(), std::min(key.size(), length));
    // One past the key's zero: ALICE fills bytes 0 to 4, byte 5 stays zero and the payload starts
    // at 6, with room for 28 bytes out of 34.
    size_t at = key.size() + 1;
    // A key that fills the record leaves no room for a payload. Without this check length - at
    // would wrap round, as both are unsigned: WXYZ in a record of 4 gives at = 5.
    if (at < length)
        memcpy(r.data() + at, payload.data(), std::min(payload.size(), length - at));
    return r;
}

// Gives the whole record, or an empty vector on a miss. The read also decides what erase_last_read
// deletes next, so some tests call this for that effect alone.
std::vector<uint8_t> look_up(keyed_file& f, const std::string& key) {
    // Filled with a byte other than zero, so that padding the read failed to write would show up
    // as a difference from record().
    std::vector<uint8_t> buffer(f.record_length(), 0xEE);
    if (!f.read_equal(key, buffer.data()))
        return {};
    return buffer;
}

class keyed_file_test : public testing::Test {
protected:
    // Must stay declared before file, whose initial value is taken from it.
    qtest::scratch_dir dir;
    // Only a path: nothing exists there until a test creates it, which the tests of a missing file
    // rely on.
    std::filesystem::path file = dir.path() / "quellans.dat";
};

TEST_F(keyed_file_test, finds_inserted_records_and_deletes_the_one_last_read) {
    auto f = keyed_file::open(file, bump_length);
    EXPECT_TRUE(f->insert(record("ALICE", "one").data()));
    EXPECT_TRUE(f->insert(record("BOB", "two").data()));
    // Keys are compared with their case, so the lower-case name is a miss.
    EXPECT_EQ(look_up(*f, "alice"), std::vector<uint8_t>{});
    EXPECT_EQ(look_up(*f, "ALICE"), record("ALICE", "one"));
    EXPECT_EQ(look_up(*f, "BOB"), record("BOB", "two"));

    // BOB was the last record found, so BOB goes and ALICE has to stay.
    EXPECT_TRUE(f->erase_last_read());
    EXPECT_EQ(look_up(*f, "BOB"), std::vector<uint8_t>{});
    EXPECT_EQ(look_up(*f, "ALICE"), record("ALICE", "one"));
}

TEST_F(keyed_file_test, delete_needs_a_record_read_just_before) {
    auto f = keyed_file::open(file, bump_length);
    EXPECT_FALSE(f->erase_last_read());
    f->insert(record("ALICE").data());
    ASSERT_FALSE(look_up(*f, "ALICE").empty());
    EXPECT_TRUE(f->erase_last_read());
    // A delete uses up the read it relied on; a second one needs a new read.
    EXPECT_FALSE(f->erase_last_read());
    f->insert(record("ALICE").data());
    look_up(*f, "ALICE");
    // A miss cancels the earlier successful read of ALICE. Otherwise the delete below would remove
    // a record the caller did not just look at.
    look_up(*f, "NOBODY");
    EXPECT_FALSE(f->erase_last_read());
    EXPECT_FALSE(look_up(*f, "ALICE").empty());
}

TEST_F(keyed_file_test, a_duplicate_key_is_refused_and_the_older_record_stays) {
    auto f = keyed_file::open(file, bump_length);
    ASSERT_TRUE(f->insert(record("ALICE", "older").data()));
    // A duplicate is reported by the return value and last_error, not by an exception, and it does
    // not overwrite.
    EXPECT_FALSE(f->insert(record("ALICE", "newer").data()));
    EXPECT_FALSE(f->last_error().empty());
    EXPECT_EQ(look_up(*f, "ALICE"), record("ALICE", "older"));
}

TEST_F(keyed_file_test, a_key_without_its_zero_runs_to_the_record_length) {
    auto f = keyed_file::open(file, 4);
    const std::vector<uint8_t> full = {'W', 'X', 'Y', 'Z'};
    ASSERT_TRUE(f->insert(full.data()));
    EXPECT_EQ(look_up(*f, "WXYZ"), full);
    // The search key is cut to the record length of 4, so the longer text finds WXYZ. A shorter
    // key is no prefix search: WXY finds nothing.
    EXPECT_EQ(look_up(*f, "WXYZ and more"), full);
    EXPECT_EQ(look_up(*f, "WXY"), std::vector<uint8_t>{});
    // Cut to 4 bytes, this record is the same WXYZ as the one already stored, so it counts as a
    // duplicate.
    EXPECT_FALSE(f->insert(record("WXYZ", "", 4).data()));
}

TEST_F(keyed_file_test, lists_records_in_key_order_and_clears_them) {
    auto f = keyed_file::open(file, bump_length);
    for (const char* k : {"carol", "ALICE", "BOB"})
        f->insert(record(k).data());
    // The order is by byte value and not by insertion: capitals sort before small letters, so
    // carol comes last although it went in first.
    EXPECT_EQ(f->records(), (std::vector<std::vector<uint8_t>>{record("ALICE"), record("BOB"), record("carol")}));
    f->clear();
    EXPECT_TRUE(f->records().empty());
}

TEST_F(keyed_file_test, keeps_its_records_and_its_record_length_across_opens) {
    // The handle is a temporary that is gone at the end of the statement, so the next open has to
    // find the record in the file itself.
    keyed_file::open(file, bump_length)->insert(record("ALICE", "kept").data());
    EXPECT_EQ(look_up(*keyed_file::open(file, bump_length), "ALICE"), record("ALICE", "kept"));

    EXPECT_EQ(bad_input_of([&] { keyed_file::open(file, 302); }),
              file.string() + ": keyed data file has records of 34 bytes, not 302");
    // This opener takes no length and has to learn it from the file.
    auto listed = keyed_file::open_existing(file);
    EXPECT_EQ(listed->record_length(), bump_length);
    EXPECT_EQ(listed->records(), std::vector<std::vector<uint8_t>>{record("ALICE", "kept")});
    // The file is closed before the directory is counted, as SQLite may keep side files while a
    // database is open.
    listed.reset();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "nothing left beside it";
}

/* Read through an SQLite URI: a name with the characters a URI gives a
** meaning to must still name the file. */
TEST_F(keyed_file_test, a_reader_lists_what_a_writer_left_and_cannot_write) {
    // In a URI a question mark starts the query, a hash the fragment, and %41 means the letter A.
    // Put in unescaped, the second name would point to another file and ask for write access.
    for (const char* name : {"plain.dat", "odd ?mode=rw#%41.dat"}) {
        SCOPED_TRACE(name);
        const auto path = dir.path() / name;
        keyed_file::open(path, bump_length)->insert(record("ALICE", "kept").data());
        const auto before = qtest::read_file(path);
        auto reader = keyed_file::open_read_only(path);
        EXPECT_EQ(reader->records(), std::vector<std::vector<uint8_t>>{record("ALICE", "kept")});
        EXPECT_EQ(look_up(*reader, "ALICE"), record("ALICE", "kept"));
        EXPECT_FALSE(reader->insert(record("BOB").data()));
        // ALICE was read just before, so the delete would have a record to work on; it fails
        // because the file was opened for reading only.
        EXPECT_FALSE(reader->erase_last_read());
        reader.reset();
        EXPECT_EQ(qtest::read_file(path), before);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "nothing left beside it";
        // Removed so that the count of one directory entry also holds for the next name.
        std::filesystem::remove(path);
    }
    EXPECT_EQ(bad_input_of([&] { keyed_file::open_read_only(file); }), file.string() + ": no such keyed data file");
}

TEST_F(keyed_file_test, open_existing_of_a_missing_file_creates_nothing) {
    EXPECT_EQ(bad_input_of([&] { keyed_file::open_existing(file); }), file.string() + ": no such keyed data file");
    EXPECT_FALSE(std::filesystem::exists(file));
}

/* Files that are not ours: each is refused by both openers and left as it was. */
void make_random_bytes(const std::filesystem::path& p) {
    // The bytes come from a formula, so a failure can be repeated: the first is 13, the second
    // (7919 + 13) % 251 = 151.
    std::string bytes;
    for (int i = 0; i < 4096; i++)
        bytes.push_back(static_cast<char>((i * 7919 + 13) % 251));
    qtest::write_file(p, bytes);
}

// A sound SQLite database that even has a table named records, but no keyed_meta: being SQLite is
// not enough to be accepted.
void make_foreign_database(const std::filesystem::path& p) {
    sqlite3* db = nullptr;
    sqlite3_open(p.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE records(key, data); INSERT INTO records VALUES ('A', 'B')", nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
}

// The 16-byte SQLite signature, whose last byte is the zero added separately, followed by bytes
// that make no valid header.
void make_bad_header(const std::filesystem::path& p) {
    qtest::write_file(p, std::string("SQLite format 3") + std::string(1, '\0') + std::string(200, '\xff'));
}

// A genuine file whose stored record length is then changed to an absurd value. The first handle
// is a temporary, so it is closed before SQLite opens the file.
void make_ours_with_a_damaged_length(const std::filesystem::path& p) {
    keyed_file::open(p, bump_length)->insert(record("ALICE").data());
    sqlite3* db = nullptr;
    sqlite3_open(p.c_str(), &db);
    sqlite3_exec(db, "UPDATE keyed_meta SET record_length = 1000000000000", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

TEST_F(keyed_file_test, a_file_not_ours_is_refused_and_left_byte_for_byte) {
    for (auto make : {make_random_bytes, make_foreign_database, make_bad_header, make_ours_with_a_damaged_length}) {
        make(file);
        const auto before = qtest::read_file(file);
        // Stops the test if the maker produced no file; otherwise two failed reads could compare
        // equal further down.
        ASSERT_TRUE(before);
        const std::string why = bad_input_of([&] { keyed_file::open(file, bump_length); });
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix; the detail that follows is left open.
        EXPECT_EQ(why.rfind(file.string() + ": not a keyed data file", 0), 0u) << why;
        EXPECT_NE(bad_input_of([&] { keyed_file::open_existing(file); }), "(no error)");
        EXPECT_NE(bad_input_of([&] { keyed_file::open_read_only(file); }), "(no error)");
        EXPECT_EQ(qtest::read_file(file), before);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "nothing left beside it";
        std::filesystem::remove(file);
    }
}

/* One page with no table, as a creation cut short leaves, but with a header
** that refuses a table: made anew, it fails, and is put back as it was. */
TEST_F(keyed_file_test, a_cut_short_creation_that_cannot_be_made_anew_is_left_byte_for_byte) {
    // Setting the user version makes SQLite write its first page without creating a table.
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "PRAGMA user_version = 1", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    auto bytes = qtest::read_file(file);
    ASSERT_TRUE(bytes);
    // The offsets patched below are those of the database header in this single page, so another
    // size means the setup did not work.
    ASSERT_EQ(bytes->size(), 4096u);
    // The length is passed because the last of the four bytes is zero, where a C string would end.
    bytes->replace(52, 4, "\x15\xfd\x7f\x00", 4);   /* a largest root page of a vacuum mode never set */
    bytes->replace(60, 4, std::string(4, '\0'));    /* user version back to 0 */
    qtest::write_file(file, *bytes);

    const std::string why = bad_input_of([&] { keyed_file::open(file, bump_length); });
    EXPECT_EQ(why.rfind(file.string() + ": cannot create the keyed data file", 0), 0u) << why;
    EXPECT_TRUE(qtest::read_file(file) == bytes) << "the file is as it was";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "nothing left beside it";
}

TEST_F(keyed_file_test, a_record_inserted_is_there_after_the_writer_is_killed) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto f = keyed_file::open(file, bump_length);
        // Exit codes 1 and 2 tell a failed insert from a kill that did not work; the parent
        // accepts neither, as it wants death by the signal.
        if (!f->insert(record("ALICE", "durable").data()))
            _exit(1);
        // SIGKILL cannot be caught, so no destructor or closing step runs. The record survives
        // only if insert had already committed it.
        kill(getpid(), SIGKILL);
        _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(look_up(*keyed_file::open(file, bump_length), "ALICE"), record("ALICE", "durable"));
}

TEST_F(keyed_file_test, a_write_waits_a_bounded_time_for_another_writer_then_fails) {
    auto f = keyed_file::open(file, bump_length);
    // The child reports through the first pipe that it holds the lock, and waits on the second
    // until the parent lets it go.
    int locked[2], release[2];
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        char c = 0;
        // BEGIN IMMEDIATE takes the write lock at once, without changing anything. The child uses
        // a connection of its own, not the one inherited in f.
        if (sqlite3_open(file.c_str(), &db) != SQLITE_OK ||
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            _exit(1);
        (void)!write(locked[1], "L", 1);
        (void)!read(release[0], &c, 1);
        // Ends the child without returning into the test runner; the lock goes with the process.
        _exit(0);
    }
    char c = 0;
    // Waits for the lock to be held, so that the insert below cannot get in first.
    ASSERT_EQ(read(locked[0], &c, 1), 1);

    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(f->insert(record("ALICE").data()));
    auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound shows that insert keeps trying for a while, the upper one that it gives up.
    EXPECT_GE(waited, std::chrono::milliseconds(1500));
    EXPECT_LE(waited, std::chrono::seconds(10));
    EXPECT_NE(f->last_error().find("locked"), std::string::npos) << f->last_error();

    (void)!write(release[1], "R", 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The child has been waited for, so its lock is gone. The same handle must work again after
    // the failed write.
    EXPECT_TRUE(f->insert(record("ALICE").data())) << f->last_error();
    for (int fd : {locked[0], locked[1], release[0], release[1]})
        close(fd);
}

}  // namespace
