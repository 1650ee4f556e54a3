/*
 * Checks that a simulation depends on its seed alone: two runs with the default seed must agree in
 * summary and transcript, and a run with another seed must differ in both. Each run writes into a
 * folder of its own, so no transcript can be mistaken for another's.
 */
#include <string>

#include <gtest/gtest.h>

#include "simulate_run.h"
#include "wgserver_process.h"

namespace {

struct replay {
    wgs::testing::finished run;
    std::string transcript;
};

replay simulate(const std::string& name, const std::vector<std::string>& more) {
    const auto folder = wgs::testing::fresh_folder(name);
    std::vector<std::string> args = {"simulate", sim::testing::model_path("busy-all-day.toml").string(), "--days", "1",
                                     "--no-module", "--transcript", (folder / "transcript").string()};
    args.insert(args.end(), more.begin(), more.end());
    // The program must have finished before the transcript is read, so the text is filled in
    // afterwards.
    replay r{wgs::testing::run_wgserver(args), ""};
    r.transcript = wgs::testing::file_bytes(folder / "transcript");
    return r;
}

TEST(SimulateReplay, ASeedGivesTheSameRunEveryTime) {
    const replay first = simulate("replay-1", {}), again = simulate("replay-2", {});
    ASSERT_EQ(first.run.status, 0) << first.run.err;
    EXPECT_EQ(again.run.status, 0);
    EXPECT_EQ(first.run.out, again.run.out);
    EXPECT_EQ(first.transcript, again.transcript);
    EXPECT_NE(first.transcript.find(" hangup "), std::string::npos) << first.transcript.substr(0, 400);
    EXPECT_NE(first.run.out.find("The same callers without and with the module"), std::string::npos);

    const replay other = simulate("replay-3", {"--seed", "8"});
    ASSERT_EQ(other.run.status, 0) << other.run.err;
    EXPECT_NE(first.transcript, other.transcript);
    // The comparison starts at the first newline, so a difference in the heading line alone does
    // not count.
    EXPECT_NE(first.run.out.substr(first.run.out.find('\n')), other.run.out.substr(other.run.out.find('\n')));
}

}  // namespace
