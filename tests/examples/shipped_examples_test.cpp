/*
** The shipped examples, run through the real wgserver and QUELLANS.DLL as a
** sysop would run them, each in a data directory of its own. What the runs
** print and the files they leave must match the reviewed output kept in
** expected/<example>/:
**
**     <scenario>.jsonl            the --json transcript of each run
**     <scenario>.<name>.listing   `wgserver dat` of each keyed data file the
**                                 module keeps, after that run (accounts.dat
**                                 is the scenario's copy: left out)
**     <name>                      every other file after the last run, byte
**                                 for byte
**
** A file the runs leave and expected/ lacks fails the test, and so does one
** they no longer leave. To take changed output in after reviewing it, see
** README.md here.
*/
#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "wgserver_process.h"

namespace wgs::testing {
namespace {

namespace fs = std::filesystem;
using files = std::map<std::string, std::string>;

struct example {
    std::string name;
    std::vector<std::string> runs;   /* scenarios run one after the other on one data directory */
};

void PrintTo(const example& ex, std::ostream* os) {
    *os << ex.name;
}

const std::vector<example> shipped = {
    {"victim_choice", {"victim_choice.scn"}},
    {"config_error", {"config_error.scn"}},
    {"bump", {"bump.scn"}},
    {"late_bump", {"late_bump.scn"}},
    {"late_bump_no_delay", {"late_bump_no_delay.scn"}},
    {"logon_delay", {"logon_delay.scn"}},
    {"restart", {"restart_1_bumped.scn", "restart_2_still_delayed.scn"}},
    {"evening", {"evening.scn"}},
    {"busy_evening", {"busy-evening.scn"}},
    {"channel_zero", {"channel_zero.scn"}},
};

bool regenerating() {
    const char* flag = std::getenv("QUELLAN_REGENERATE_EXPECTED");
    return flag && *flag && std::string(flag) != "0";
}

std::vector<std::string> names_of(const files& f) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : f)
        names.push_back(name);
    return names;
}

/* `wgserver dat` of each keyed data file the module keeps, named after the run. */
void list_data_files(const fs::path& data, const std::string& run, files& got) {
    for (const auto& entry : fs::directory_iterator(data)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".dat" || name == "accounts.dat")
            continue;
        const auto listing = run_wgserver({"dat", entry.path().string()});
        EXPECT_EQ(listing.status, 0) << name << ": " << listing.err;
        got[run + "." + name + ".listing"] = listing.out;
    }
}

/* What the runs printed and left, named as in expected/. */
files outcome(const example& ex, const fs::path& data) {
    files got;
    for (const auto& scenario : ex.runs) {
        const auto done = run_wgserver({"run", scenario_path(scenario).string(), "--data", data.string(),
                                        "--modules", MODULES_DIR, "--json"});
        EXPECT_EQ(done.status, 0) << scenario << ": " << done.err;
        const std::string run = fs::path(scenario).stem().string();
        got[run + ".jsonl"] = done.out;
        if (!done.err.empty())
            got[run + ".stderr"] = done.err;
        list_data_files(data, run, got);
    }
    for (const auto& [name, bytes] : snapshot(data))
        if (fs::path(name).extension() != ".dat")
            got[name] = bytes;
    return got;
}

void write_expected(const fs::path& folder, const files& got) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const auto& [name, bytes] : got)
        std::ofstream(folder / name, std::ios::binary) << bytes;
}

class ShippedExample : public ::testing::TestWithParam<example> {};

TEST_P(ShippedExample, PrintsAndLeavesTheReviewedOutput) {
    const example& ex = GetParam();
    const files got = outcome(ex, fresh_folder("example-" + ex.name));
    const fs::path folder = fs::path(EXPECTED_DIR) / ex.name;
    if (regenerating()) {
        write_expected(folder, got);
        GTEST_SKIP() << "wrote " << folder.string() << ": review it before committing";
    }
    files want;
    for (const auto& entry : fs::directory_iterator(folder))
        want[entry.path().filename().string()] = file_bytes(entry.path());
    ASSERT_EQ(names_of(got), names_of(want));
    for (const auto& [name, bytes] : want)
        EXPECT_EQ(got.at(name), bytes) << ex.name << "/" << name;   /* gtest shows a diff of the lines */
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedExample, ::testing::ValuesIn(shipped),
                         [](const auto& info) { return info.param.name; });

/* A scenario added to examples/ without a place in the table would go untested. */
TEST(ShippedExamples, EveryScenarioIsRun) {
    std::vector<std::string> on_disk, run;
    for (const auto& entry : fs::directory_iterator(SCENARIO_DIR))
        if (entry.path().extension() == ".scn")
            on_disk.push_back(entry.path().filename().string());
    for (const auto& ex : shipped)
        run.insert(run.end(), ex.runs.begin(), ex.runs.end());
    std::sort(on_disk.begin(), on_disk.end());
    std::sort(run.begin(), run.end());
    EXPECT_EQ(run, on_disk);
}

}  // namespace
}  // namespace wgs::testing
