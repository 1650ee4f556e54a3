/*
** A data directory that cannot be written at start: one clear line, exit
** status 2, nothing in it changed or added. Root writes through permission
** bits, so the folder is made immutable (read_only_folder.h); a data
** directory below a regular file needs no privilege at all.
*/
#include <functional>

#include <gtest/gtest.h>

#include "quellans_board.h"
#include "read_only_folder.h"

namespace wgs::testing {
namespace {

struct start_case {
    const char* name;
    std::function<void(const std::filesystem::path& data)> prepare;
    bool names_the_folder;   /* else the file it could not open */
    const char* says;
};

TEST(ReadOnlyDataDir, StartStopsWithOneClearLineAndLeavesEverythingAsItWas) {
    const start_case cases[] = {
        {"empty", [](const std::filesystem::path& data) { std::filesystem::create_directories(data); },
         true, ": cannot write audit.log there"},
        {"after an evening", fill_data_dir, false, "accounts.dat: cannot open for reading and writing: "},
    };
    const auto folder = fresh_folder("read-only");
    const auto scenario = write_scenario(folder, "evening.scn", std::string(board_header) + "load QUELLANS\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = folder / c.name;
        c.prepare(data);
        const auto before = snapshot(data);
        finished done;
        {
            read_only_folder locked(data);
            if (!locked.made()) GTEST_SKIP() << "this file system can make no folder read-only for this user";
            done = run_quellans(scenario, data);
        }
        EXPECT_EQ(done.status, 2);
        EXPECT_TRUE(one_line(done.err)) << done.err;
        const std::string named = c.names_the_folder ? data.string() : "";
        EXPECT_TRUE(done.err.starts_with(scenario.string() + ": " + named + c.says)) << done.err;
        EXPECT_EQ(snapshot(data), before);
    }
}

TEST(ReadOnlyDataDir, DataDirectoryBelowAFileIsRefusedByName) {
    const auto folder = fresh_folder("below-a-file");
    const auto scenario = write_scenario(folder, "evening.scn", std::string(board_header) + "load QUELLANS\n");
    write_scenario(folder, "plain", "a file, not a folder\n");
    const auto data = folder / "plain" / "data";

    const auto done = run_quellans(scenario, data);
    EXPECT_EQ(done.status, 2);
    EXPECT_TRUE(one_line(done.err)) << done.err;
    EXPECT_EQ(done.err, data.string() + ": cannot create the data folder: Not a directory\n");
    EXPECT_EQ(file_bytes(folder / "plain"), "a file, not a folder\n");
}

}  // namespace
}  // namespace wgs::testing
