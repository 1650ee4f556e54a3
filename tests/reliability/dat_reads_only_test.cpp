/*
** The listings of the bumped-user file, `wgserver dat` and `wgserver delay
** list`, read and change nothing: not the file, not its folder, wherever
** the file lies, with records still in its log or not. `delay lift`, which
** must write, says in one line why it cannot and changes nothing. And a
** host that cannot start because its disk is full says so in the system's
** words and leaves its data folder as it was.
*/
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "full_file_system.h"
#include "quellans_board.h"
#include "read_only_folder.h"

namespace wgs::testing {
namespace {

namespace fs = std::filesystem;

/* Ten minutes after the evening's bump: her delay is not over. */
const char* const listed_at = "2024-01-15 18:10:00";

std::vector<std::string> on_board(std::vector<std::string> words, const fs::path& data) {
    words.insert(words.end(), {"--data", data.string(), "--modules", QUELLAN_MODULES_DIR, "--at", listed_at});
    return words;
}

/* The commands that only list the bumped-user file, each given the file. */
struct listing_command {
    const char* name;
    std::function<std::vector<std::string>(const fs::path& file)> words;
};
const listing_command listing_commands[] = {
    {"dat", [](const fs::path& file) { return std::vector<std::string>{"dat", file.string()}; }},
    {"delay list", [](const fs::path& file) { return on_board({"delay", "list"}, file.parent_path()); }},
};

/* The bumped-user file of an evening with one bump, and each command's
** listing of it, in the order of listing_commands. */
struct listed_file {
    fs::path file;
    std::vector<std::string> listings;
};

listed_file evening_file(const std::string& name) {
    const auto data = fresh_folder(name) / "data";
    fill_data_dir(data);
    listed_file evening{data / "quellans.dat", {}};
    for (const auto& command : listing_commands) {
        const auto done = run_wgserver(command.words(evening.file));
        EXPECT_EQ(done.status, 0) << command.name << ": " << done.err;
        EXPECT_EQ(std::count(done.out.begin(), done.out.end(), '\n'), 1) << command.name << ": " << done.out;
        evening.listings.push_back(done.out);
    }
    return evening;
}

std::string names_of(const std::map<std::string, std::string>& files) {
    std::string names;
    for (const auto& [name, bytes] : files) names += name + " ";
    return names;
}

void expect_left_alone(const fs::path& folder, const std::map<std::string, std::string>& before) {
    const auto after = snapshot(folder);
    EXPECT_TRUE(after == before) << "before: " << names_of(before) << "\nafter: " << names_of(after);
}

void expect_listed_and_left_alone(const fs::path& copy, const std::vector<std::string>& listings) {
    for (size_t i = 0; i < std::size(listing_commands); i++) {
        SCOPED_TRACE(listing_commands[i].name);
        const auto before = snapshot(copy.parent_path());
        const auto done = run_wgserver(listing_commands[i].words(copy));
        EXPECT_EQ(done.status, 0);
        EXPECT_EQ(done.err, "");
        EXPECT_EQ(done.out, listings[i]);
        expect_left_alone(copy.parent_path(), before);
    }
}

struct place_case {
    const char* name;
    bool writable;
    /* Copies ORIGINAL into FOLDER, makes the place what it is named and
    ** calls CHECK on the copy; false when this machine cannot make it. */
    std::function<bool(const fs::path& folder, const fs::path& original, const std::function<void(const fs::path&)>& check)>
        within;
};

fs::path copy_into(const fs::path& folder, const fs::path& original) {
    fs::create_directories(folder);
    fs::copy_file(original, folder / original.filename());
    return folder / original.filename();
}

const place_case places[] = {
    {"a folder of its own", true,
     [](const fs::path& folder, const fs::path& original, const auto& check) {
         check(copy_into(folder, original));
         return true;
     }},
    {"a read-only folder", false,
     [](const fs::path& folder, const fs::path& original, const auto& check) {
         const auto copy = copy_into(folder, original);
         read_only_folder locked(folder);
         if (locked.made()) check(copy);
         return locked.made();
     }},
    {"a full file system", false,
     [](const fs::path& folder, const fs::path& original, const auto& check) {
         full_file_system full(folder);
         if (!full.made()) return false;
         const auto copy = copy_into(folder, original);
         full.fill();
         check(copy);
         return true;
     }},
};

TEST(DatReadsOnly, ListsACopyWhereverItLiesAndLeavesItsFolderAsItWas) {
    const listed_file evening = evening_file("evening");
    const auto root = fresh_folder("places");
    for (const place_case& p : places) {
        SCOPED_TRACE(p.name);
        const bool made = p.within(root / p.name, evening.file,
                                   [&](const fs::path& copy) { expect_listed_and_left_alone(copy, evening.listings); });
        if (!made) std::printf("skipped %s: this machine cannot make one for this user\n", p.name);
    }
}

TEST(DelayLift, WhereNothingCanBeWrittenSaysWhyInOneLineAndChangesNothing) {
    const listed_file evening = evening_file("evening");
    const auto root = fresh_folder("lift-places");
    for (const place_case& p : places) {
        if (p.writable) continue;
        SCOPED_TRACE(p.name);
        const bool made = p.within(root / p.name, evening.file, [&](const fs::path& copy) {
            const auto before = snapshot(copy.parent_path());
            const auto done = run_wgserver(on_board({"delay", "lift", "ALICE"}, copy.parent_path()));
            EXPECT_EQ(done.status, 2);
            EXPECT_TRUE(one_line(done.err)) << done.err;
            EXPECT_TRUE(done.err.starts_with(copy.string() + ": cannot ")) << done.err;
            EXPECT_EQ(done.out, "");
            expect_left_alone(copy.parent_path(), before);
        });
        if (!made) std::printf("skipped %s: this machine cannot make one for this user\n", p.name);
    }
}

/* Writes a record for AAA, whose key comes first, that stays in the file's log (no checkpoint), and copies
** the file and its log, and its log's index when asked, while the writer
** is still open, as a host that is running or was killed leaves them. */
fs::path copy_with_a_record_in_the_log(const fs::path& original, const fs::path& folder, bool with_index) {
    const auto work = copy_into(folder.parent_path() / (folder.filename().string() + "-work"), original);
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(work.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                           "PRAGMA wal_autocheckpoint = 0;"
                           "INSERT INTO records SELECT CAST('AAA' AS BLOB), CAST('AAA' AS BLOB) || zeroblob(27) || substr(data, 31) "
                           "FROM records LIMIT 1",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    const auto copy = copy_into(folder, work);
    for (const char* beside : {"-wal", "-shm"})
        if (std::string(beside) == "-wal" || with_index)
            fs::copy_file(work.string() + beside, copy.string() + beside);
    sqlite3_close(db);
    return copy;
}

TEST(DatReadsOnly, RecordsStillInTheLogAreListedAndNothingIsLeftBeside) {
    const listed_file evening = evening_file("evening");
    /* Each listing begins with the user-ID: AAA's line is ALICE's with his. */
    std::vector<std::string> with_added;
    for (const auto& listing : evening.listings) with_added.push_back("AAA" + listing.substr(listing.find(' ')) + listing);
    for (bool with_index : {false, true}) {
        SCOPED_TRACE(with_index ? "with the log's index" : "without the log's index");
        const auto copy =
            copy_with_a_record_in_the_log(evening.file, fresh_folder(with_index ? "indexed" : "bare") / "copy", with_index);
        expect_listed_and_left_alone(copy, with_added);
    }
}

/* A start on a full disk, with its data folder on the disk, made ready
** (or not made) before the disk filled up; FOLDER, off the disk, holds the
** board file or scenario and whatever the preparation needs. */
struct full_start_case {
    const char* name;
    std::function<void(const fs::path& folder, const fs::path& data)> prepare;
    std::function<finished(const fs::path& folder, const fs::path& data)> start;
};

finished run_evening(const fs::path& folder, const fs::path& data) {
    return run_quellans(write_scenario(folder, "evening.scn", std::string(board_header) + "load QUELLANS\n"), data);
}

finished serve_board(const fs::path& folder, const fs::path& data) {
    const auto board = write_scenario(folder, "board.toml",
                                      "channels = [\"1-3\"]\n[[listen]]\naddress = \"127.0.0.1:0\"\nchannels = [\"1-3\"]\n");
    return run_wgserver({"serve", board.string(), "--data", data.string(), "--modules", QUELLAN_MODULES_DIR},
                        std::nullopt, std::chrono::seconds(30));
}

void empty_folder(const fs::path&, const fs::path& data) { fs::create_directories(data); }

void no_folder(const fs::path&, const fs::path&) {}

/* The board's accounts as `wgserver account` keeps them, copied in. */
void with_board_accounts(const fs::path& folder, const fs::path& data) {
    const auto kept = folder / "kept";
    const auto added = run_wgserver({"account", "add", "ALICE", "--keys", "DEMO", "--data", kept.string()});
    ASSERT_EQ(added.status, 0) << added.err;
    fs::copy(kept, data, fs::copy_options::recursive);
}

void after_an_evening(const fs::path& folder, const fs::path& data) {
    const auto evening = folder / "evening";
    fill_data_dir(evening);
    fs::copy(evening, data, fs::copy_options::recursive);
}

TEST(FullDisk, TheHostRefusesToStartInTheSystemsWordsAndLeavesTheFolderAsItWas) {
    const full_start_case cases[] = {
        {"run, in an empty folder", empty_folder, run_evening},
        {"run, after an evening", after_an_evening, run_evening},
        {"run, with no data folder yet", no_folder, run_evening},
        {"serve, in an empty folder", empty_folder, serve_board},
        {"serve, with the board's accounts", with_board_accounts, serve_board},
        {"serve, with no data folder yet", no_folder, serve_board},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = fresh_folder("full" + std::to_string(++n));
        const auto disk = folder / "disk", data = disk / "data";
        full_file_system full(disk);
        if (!full.made()) GTEST_SKIP() << "this machine cannot mount a file system for this user";
        c.prepare(folder, data);
        full.fill();
        const auto before = snapshot(disk);
        const bool had_data = fs::exists(data);
        const auto done = c.start(folder, data);
        EXPECT_EQ(done.status, 2);
        EXPECT_TRUE(one_line(done.err)) << done.err;
        EXPECT_NE(done.err.find("No space left on device"), std::string::npos) << done.err;
        expect_left_alone(disk, before);
        EXPECT_EQ(fs::exists(data), had_data);
    }
}

}  // namespace
}  // namespace wgs::testing
