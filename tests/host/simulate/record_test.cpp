/*
** A simulated run written as a recording: `run` replays it and the module
** decides as it did in the run, event for event.
*/
#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "simulate_run.h"
#include "wgserver_process.h"

namespace {

/* The transcript's lines without the busy signals, which only a replay
** reports (the simulator counts them itself). */
std::string without_busy(const std::string& transcript) {
    std::istringstream in(transcript);
    std::string kept, line;
    while (std::getline(in, line))
        if (line.find(" busy ") == std::string::npos) kept += line + '\n';
    return kept;
}

TEST(SimulateRecord, RunReplaysTheSameDecisions) {
    const auto folder = wgs::testing::fresh_folder("simulate-record");
    const auto recording = folder / "evening.scn";
    /* A relative folder of modules, which the host's move into its data
    ** folder must not lose from the recording. */
    const auto modules = std::filesystem::relative(wgs::testing::fixture_modules_dir());
    ASSERT_TRUE(modules.is_relative());
    const auto simulated = wgs::testing::run_wgserver(
        {"simulate", sim::testing::model_path("busy-all-day.toml").string(), "--days", "1", "--transcript",
         (folder / "transcript").string(), "--record", recording.string(), "--modules", modules.string()});
    ASSERT_EQ(simulated.status, 0) << simulated.err;
    const std::string transcript = wgs::testing::file_bytes(folder / "transcript");
    /* The run must hold all three decisions for the comparison to mean much. */
    for (const char* decision : {" hangup ", "by vector", " logoff "})
        EXPECT_NE(transcript.find(decision), std::string::npos) << decision;
    const std::string recorded = wgs::testing::file_bytes(recording);
    EXPECT_NE(recorded.find("\nbusy simulated\n"), std::string::npos);
    EXPECT_TRUE(recorded.starts_with("# Callers simulated by wgserver simulate from ")) << recorded.substr(0, 200);

    const auto replayed = wgs::testing::run_wgserver({"run", recording.string(), "--data", (folder / "data").string(),
                                                      "--modules", wgs::testing::fixture_modules_dir().string()});
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_NE(replayed.out.find(" busy "), std::string::npos);
    EXPECT_EQ(without_busy(replayed.out), transcript);
}

}  // namespace
