/*
** Faults of the files the module writes while it runs: the event log's or
** the report's folder missing or not writable, a sysop naming one of the
** host's own files as either, and quellans.dat locked by another process.
** Each is reported in the audit trail, the module goes on with its work,
** and a later call that finds the fault mended succeeds.
**
** Tests run as root, for whom permission bits stop nothing, so a folder
** that cannot be written is made by a regular file standing in its place.
*/
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "frame/module_state.h"
#include "tests/module/support/module_board.h"

namespace {

using qtest::account;
using qtest::module_board;

const wgs::clock_seconds evening = qtest::at(2024, 1, 15, 18, 0, 0);

/* Three guarded lines, all taken: a poll every 20 s, a bump 10 s after the
** warning, the delay window open (17:00 to 01:00 in the shipped file). */
qtest::board_plan busy_board(std::vector<std::pair<int, std::string>> more_options = {}) {
    qtest::board_plan plan;
    plan.channels = {1, 2, 3};
    plan.clock = evening;
    plan.accounts = {account("ALICE", {"DEMO"}), account("BOB", {"GUEST"}), account("CAROL", {"MEMBER"})};
    plan.options = {{15, "0"}, {16, "20"}, {17, "1"}, {18, "3"}, {19, "10"}};
    plan.options.insert(plan.options.end(), more_options.begin(), more_options.end());
    return plan;
}

/* All three log on; the poll at 18:00:20 warns ALICE, the bump comes at 18:00:30. */
void fill_the_lines(module_board& b) {
    b.logon("ALICE", 1);
    b.logon("BOB", 2);
    b.logon("CAROL", 3);
    b.wait(40);
}

bool was_hung_up(const module_board& b, const std::string& user) {
    for (const auto& e : b.events_of(wgs::event_type::hangup))
        if (e.user == user) return true;
    return false;
}

struct text_file_fault {
    const char* name;
    int option;                /* the file name's option */
    const char* title, *detail;
    int failed_calls;          /* calls of the evening that try to open it */
    bool folder_is_a_file;     /* else the folder is missing */
};

TEST(TextFileFaults, EachCallReportsTheFaultTheModuleGoesOnAndAMendedFolderIsWrittenAgain) {
    const text_file_fault faults[] = {
        /* the start entries, the warning and the bump */
        {"event log folder missing", 28, "Orvimax Quellan FILE OPEN ERROR", "Could not open ", 3, false},
        {"event log folder not writable", 28, "Orvimax Quellan FILE OPEN ERROR", "Could not open ", 3, true},
        /* the daily call */
        {"report folder missing", 29, "Orvimax Quellan Error", "Cannot open ", 1, false},
        {"report folder not writable", 29, "Orvimax Quellan Error", "Cannot open ", 1, true},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.name);
        std::filesystem::path folder;
        qtest::board_plan plan = busy_board({{f.option, qtest::toml_text("files/quellans.txt")}});
        plan.before_load = [&] {
            folder = std::filesystem::current_path() / "files";
            if (f.folder_is_a_file) qtest::write_file(folder, "in the way\n");
        };
        module_board b(std::move(plan));
        fill_the_lines(b);
        wgs::host_daily();

        const auto reported = b.audits_titled(f.title);
        ASSERT_EQ(reported.size(), static_cast<size_t>(f.failed_calls));
        const std::string shown = (folder / "quellans.txt").string().substr(0, 63);   /* the module's buffer */
        for (const auto& e : reported) EXPECT_EQ(e.detail, f.detail + shown + " for output");
        EXPECT_TRUE(was_hung_up(b, "ALICE")) << "the bump went on";
        EXPECT_TRUE(b.bumped_record_of("ALICE"));

        std::filesystem::remove(folder);
        std::filesystem::create_directory(folder);
        b.clear_events();
        b.logon("ALICE", 1);   /* delayed: an event log entry */
        wgs::host_daily();     /* a report */
        EXPECT_TRUE(b.audits_titled(f.title).empty());
        const auto written = qtest::read_file(folder / "quellans.txt");
        ASSERT_TRUE(written);
        EXPECT_NE(written->find(f.option == 28 ? "ALICE log-on attempt delayed" : "DELAYS"), std::string::npos)
            << *written;
    }
}

struct host_file_case {
    const char* name;
    int option;
    const char* file;
    std::string module_text;   /* what the module's file would have in it */
};

TEST(HostFilesAsText, AnEventLogOrReportNamingAFileOfTheHostIsRefusedAndTheFileKeepsItsBytes) {
    const host_file_case cases[] = {
        {"event log into the bump file", 28, "quellans.dat", "warned by Quellan"},
        {"event log into the audit trail", 28, "audit.log", "warned by Quellan"},
        {"report into the account file", 29, "accounts.dat", std::string(80, '-')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        module_board b(busy_board({{c.option, qtest::toml_text(c.file)}}));
        fill_the_lines(b);
        wgs::host_daily();

        const auto refused = b.audits_titled("wgserver text file error");
        ASSERT_FALSE(refused.empty());
        for (const auto& e : refused) EXPECT_TRUE(e.detail.starts_with(std::string(c.file) + ": ")) << e.detail;
        EXPECT_FALSE(b.audits_titled(c.option == 28 ? "Orvimax Quellan FILE OPEN ERROR" : "Orvimax Quellan Error").empty());
        const auto bytes = b.data_file(c.file);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->find(c.module_text), std::string::npos);
        EXPECT_TRUE(b.bumped_record_of("ALICE")) << "the bump went on";
    }
}

/* Another process holding quellans.dat's write lock until told to let go. */
class lock_holder {
public:
    explicit lock_holder(const std::filesystem::path& file) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release_) != 0) throw std::runtime_error("no pipe");
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release_[1]);
            alarm(60);   /* never outlive a test that failed to let go */
            sqlite3* db = nullptr;
            const bool locked = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                                sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
            const char said = locked ? 'L' : 'F';
            if (write(ready[1], &said, 1) != 1) _exit(1);
            char c;
            while (read(release_[0], &c, 1) > 0) {}
            _exit(locked ? 0 : 1);
        }
        close(ready[1]);
        close(release_[0]);
        char said = 0;
        locked_ = read(ready[0], &said, 1) == 1 && said == 'L';
        close(ready[0]);
    }
    ~lock_holder() { let_go(); }
    bool locked() const { return locked_; }
    void let_go() {
        if (pid_ <= 0) return;
        close(release_[1]);
        int status;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool locked_ = false;
};

TEST(LockedDataFile, TheBumpWaitsABoundedTimeReportsTheFailedWriteAndGoesOn) {
    module_board b(busy_board());
    lock_holder other(b.data_dir() / "quellans.dat");
    ASSERT_TRUE(other.locked());

    const auto started = std::chrono::steady_clock::now();
    fill_the_lines(b);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::milliseconds(1500)) << "the host gave up without waiting";
    EXPECT_LT(waited, std::chrono::seconds(15)) << "the host waited without bound";

    const auto reported = b.audits_titled("wgserver data file error");
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_TRUE(reported[0].detail.starts_with("quellans.dat: ")) << reported[0].detail;
    EXPECT_NE(reported[0].detail.find("locked"), std::string::npos) << reported[0].detail;
    EXPECT_TRUE(was_hung_up(b, "ALICE")) << "the bump went on without its record";
    EXPECT_FALSE(b.bumped_record_of("ALICE"));

    /* Lock gone: ALICE, never recorded, is let on and bumped again; this time the record stays. */
    other.let_go();
    b.clear_events();
    b.logon("ALICE", 1);
    b.wait(40);
    EXPECT_TRUE(was_hung_up(b, "ALICE"));
    EXPECT_TRUE(b.audits_titled("wgserver data file error").empty());
    EXPECT_TRUE(b.bumped_record_of("ALICE"));
}

/* The records a keyed file holds on disk, read past the host. */
int64_t records_on_disk(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    sqlite3_stmt* count = nullptr;
    int64_t n = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT count(*) FROM records", -1, &count, nullptr) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW)
        n = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    sqlite3_close(db);
    return n;
}

/* A live board never holds its callers up for another program's lock. */
TEST(LockedDataFile, OnALiveBoardTheBumpWaitsForNoLockAndItsRecordGoesInOnceTheLockGoes) {
    qtest::board_plan plan = busy_board();
    plan.keep_locked_writes = true;
    module_board b(std::move(plan));
    lock_holder other(b.data_dir() / "quellans.dat");
    ASSERT_TRUE(other.locked());

    const auto started = std::chrono::steady_clock::now();
    fill_the_lines(b);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000)) << "the host waited";
    EXPECT_TRUE(was_hung_up(b, "ALICE"));
    EXPECT_TRUE(b.audits_titled("wgserver data file error").empty());
    EXPECT_TRUE(b.bumped_record_of("ALICE")) << "the module does not see the record it wrote";
    EXPECT_EQ(records_on_disk(b.data_dir() / "quellans.dat"), 0) << "the file was locked";

    b.clear_events();
    b.logon("ALICE", 1);
    EXPECT_EQ(b.events_of(wgs::event_type::refused).size(), 1u) << "the call-back was let in";

    other.let_go();
    b.wait(10);
    EXPECT_EQ(records_on_disk(b.data_dir() / "quellans.dat"), 1) << "the kept record never reached the file";
}

TEST(LockedDataFile, AFailedDeletionIsReportedTheRecordStaysAndTheNextLogOnDeletesIt) {
    qtest::board_plan plan = busy_board();
    plan.channels = {1, 2, 3, 4};   /* 4 is outside the guarded range: a log-on there is allowed */
    module_board b(std::move(plan));
    b.insert_bumped_record("ALICE", qtest::packed_date(2024, 1, 15), qtest::packed_time(17, 59, 0));
    {
        lock_holder other(b.data_dir() / "quellans.dat");
        ASSERT_TRUE(other.locked());
        b.logon("ALICE", 4);
    }
    const auto reported = b.audits_titled("wgserver data file error");
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].detail.find("locked"), std::string::npos) << reported[0].detail;
    EXPECT_EQ(b.events_of(wgs::event_type::logon).size(), 1u) << "the log-on went ahead";
    EXPECT_TRUE(b.bumped_record_of("ALICE")) << "the record stays for the next log-on";

    b.clear_events();
    b.logoff("ALICE");
    b.logon("ALICE", 4);
    EXPECT_TRUE(b.audits_titled("wgserver data file error").empty());
    EXPECT_FALSE(b.bumped_record_of("ALICE"));
}

}  // namespace
