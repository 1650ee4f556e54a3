/*
** A fit whose model or page a full disk refuses says so in the system's
** words, with status 2, and leaves the folder as it was: the earlier model
** and page whole, no part of a new one beside them, nothing printed.
*/
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "full_file_system.h"
#include "quellans_board.h"

namespace wgs::testing {
namespace {

namespace fs = std::filesystem;

const char* const small_board = R"(seed = 1
days = 1
start = 2001-03-05
channels = ["1-4"]
[[group]]
name = "member"
keys = ["MEMBER"]
accounts = 20
calls_per_hour = 20
call_length = { distribution = "exponential", mean = 10 }
)";

void write_file(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

TEST(FullDisk, AFitLeavesTheEarlierModelAndPageWholeAndNothingBeside) {
    const auto folder = fresh_folder("fit-full"), disk = folder / "disk";
    const auto model = folder / "board.toml", recording = folder / "day.scn";
    write_file(model, small_board);
    const auto recorded = run_wgserver({"simulate", model.string(), "--record", recording.string(), "--modules",
                                        QUELLAN_MODULES_DIR});
    ASSERT_EQ(recorded.status, 0) << recorded.err;

    full_file_system full(disk);
    if (!full.made()) GTEST_SKIP() << "this machine cannot mount a file system for this user";
    const auto fitted = (disk / "fitted.toml").string(), page = (disk / "fit.html").string();
    write_file(fitted, "# the sysop's earlier model\n");
    write_file(page, "<p>the earlier page</p>\n");
    full.fill();
    const auto before = snapshot(disk);
    const std::vector<std::vector<std::string>> cases = {{"--out", fitted}, {"--html", page}, {"--out", fitted, "--html", page}};
    for (const auto& writes : cases) {
        std::vector<std::string> args = {"model", "fit", recording.string(), "--modules", QUELLAN_MODULES_DIR};
        args.insert(args.end(), writes.begin(), writes.end());
        SCOPED_TRACE(writes.size() == 2 ? writes[0] : "both");
        const auto done = run_wgserver(args);
        EXPECT_EQ(done.status, 2);
        EXPECT_EQ(done.out, "");
        EXPECT_TRUE(one_line(done.err)) << done.err;
        EXPECT_NE(done.err.find("No space left on device"), std::string::npos) << done.err;
        EXPECT_TRUE(snapshot(disk) == before);
    }
}

}  // namespace
}  // namespace wgs::testing
