/*
** `wgserver dat` reads and changes nothing: not the file, not its folder,
** wherever the file lies, with records still in its log or not. And a host
** that cannot start because its disk is full says so in the system's words.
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

finished dat(const fs::path& file) { return run_wgserver({"dat", file.string()}); }

/* The bumped-user file of an evening with one bump, and its listing. */
struct listed_file {
    fs::path file;
    std::string listing;
};

listed_file evening_file(const std::string& name) {
    const auto data = fresh_folder(name) / "data";
    fill_data_dir(data);
    const auto file = data / "quellans.dat";
    const auto done = dat(file);
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(std::count(done.out.begin(), done.out.end(), '\n'), 1) << done.out;
    return {file, done.out};
}

std::string names_of(const std::map<std::string, std::string>& files) {
    std::string names;
    for (const auto& [name, bytes] : files) names += name + " ";
    return names;
}

void expect_listed_and_left_alone(const fs::path& copy, const std::string& listing) {
    const auto before = snapshot(copy.parent_path());
    const auto done = dat(copy);
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(done.err, "");
    EXPECT_EQ(done.out, listing);
    const auto after = snapshot(copy.parent_path());
    EXPECT_TRUE(after == before) << "before: " << names_of(before) << "\nafter: " << names_of(after);
}

struct place_case {
    const char* name;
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

TEST(DatReadsOnly, ListsACopyWhereverItLiesAndLeavesItsFolderAsItWas) {
    const listed_file evening = evening_file("evening");
    const place_case places[] = {
        {"a folder of its own",
         [](const fs::path& folder, const fs::path& original, const auto& check) {
             check(copy_into(folder, original));
             return true;
         }},
        {"a read-only folder",
         [](const fs::path& folder, const fs::path& original, const auto& check) {
             const auto copy = copy_into(folder, original);
             read_only_folder locked(folder);
             if (locked.made()) check(copy);
             return locked.made();
         }},
        {"a full file system",
         [](const fs::path& folder, const fs::path& original, const auto& check) {
             full_file_system full(folder);
             if (!full.made()) return false;
             const auto copy = copy_into(folder, original);
             full.fill();
             check(copy);
             return true;
         }},
    };
    const auto root = fresh_folder("places");
    for (const place_case& p : places) {
        SCOPED_TRACE(p.name);
        const bool made = p.within(root / p.name, evening.file,
                                   [&](const fs::path& copy) { expect_listed_and_left_alone(copy, evening.listing); });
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
    const std::string added = "AAA" + evening.listing.substr(evening.listing.find(' '));
    for (bool with_index : {false, true}) {
        SCOPED_TRACE(with_index ? "with the log's index" : "without the log's index");
        const auto copy =
            copy_with_a_record_in_the_log(evening.file, fresh_folder(with_index ? "indexed" : "bare") / "copy", with_index);
        expect_listed_and_left_alone(copy, added + evening.listing);
    }
}

TEST(FullDisk, TheHostRefusesToStartInTheSystemsWordsAndLosesNothing) {
    const auto folder = fresh_folder("full");
    const auto scenario = write_scenario(folder, "evening.scn", std::string(board_header) + "load QUELLANS\n");
    const auto data = folder / "data";
    full_file_system full(data);
    if (!full.made()) GTEST_SKIP() << "this machine cannot mount a file system for this user";
    full.fill();
    const auto before = snapshot(data);
    const auto done = run_quellans(scenario, data);
    EXPECT_EQ(done.status, 2);
    EXPECT_TRUE(one_line(done.err)) << done.err;
    EXPECT_NE(done.err.find("No space left on device"), std::string::npos) << done.err;
    const auto after = snapshot(data);
    for (const auto& [name, bytes] : before) EXPECT_EQ(after.contains(name) ? after.at(name) : "(gone)", bytes) << name;
}

}  // namespace
}  // namespace wgs::testing
