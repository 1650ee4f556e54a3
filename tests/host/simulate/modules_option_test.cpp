/*
** `wgserver simulate --modules DIR` takes the module and its shipped option
** file from DIR, as `run` does.
*/
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "simulate_run.h"
#include "wgserver_process.h"

namespace {

namespace fs = std::filesystem;

/* The shipped module folder, with its option file's line FROM made TO. */
fs::path edited_modules(const std::string& from, const std::string& to) {
    const fs::path folder = wgs::testing::fresh_folder("modules");
    fs::copy(wgs::testing::fixture_modules_dir(), folder, fs::copy_options::recursive);
    std::string options = wgs::testing::file_bytes(folder / "quellans.mcv");
    // The newline on each side makes this match a whole line: "18 = 8" is not found inside "118 =
    // 8" or "18 = 80". The replacement then starts at at + 1, so the leading newline stays.
    const size_t at = options.find("\n" + from + "\n");
    EXPECT_NE(at, std::string::npos) << from;
    options.replace(at + 1, from.size(), to);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a simulator is started on the folder.
    std::ofstream(folder / "quellans.mcv", std::ios::binary | std::ios::trunc) << options;
    return folder;
}

wgs::testing::finished simulate(const std::vector<std::string>& more) {
    std::vector<std::string> args = {"simulate", sim::testing::model_path("shipped-options.toml").string()};
    args.insert(args.end(), more.begin(), more.end());
    return wgs::testing::run_wgserver(args);
}

// Both cases run the same model, and only the folder differs. Option 18 sets the last guarded
// line, so 8 must give "1-8" and the edited 5 must give "1-5". The comma in the expected text ends
// the number.
TEST(SimulateModules, TheModuleFolderGivenIsTheOneRead) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"the shipped folder", {"--modules", wgs::testing::fixture_modules_dir().string()}, "guarded lines 1-8,"},
        {"an edited copy", {"--modules", edited_modules("18 = 8", "18 = 5").string()}, "guarded lines 1-5,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = simulate(c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out.substr(0, 300);
        EXPECT_NE(run.out.find("with the module"), std::string::npos);
    }
}

TEST(SimulateModules, AFolderWithoutTheModuleIsOneLineAndStatusTwo) {
    const fs::path empty = wgs::testing::fresh_folder("no-modules");
    const auto run = simulate({"--modules", empty.string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find((empty / "quellans.mcv").string()), std::string::npos) << run.err;
    // The first newline must also be the last character, which makes the message exactly one line.
    // An empty text would pass too, as npos equals 0 - 1, but the path check above rules that out.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.out, "");
}

}  // namespace
