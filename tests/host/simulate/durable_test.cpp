/*
** The simulator's files are its own unless --durable asks for a live
** board's; the module does the same either way, so the summary, the
** transcript and every file it leaves are the same.
*/
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "simulate_run.h"
#include "wgserver_process.h"

namespace {

struct kept_run {
    wgs::testing::finished run;
    std::filesystem::path data;
    std::string transcript;
};

kept_run simulate(const std::string& name, const std::vector<std::string>& more) {
    const auto folder = wgs::testing::fresh_folder(name);
    std::vector<std::string> args = {"simulate", sim::testing::model_path("busy-all-day.toml").string(), "--days", "1",
                                     "--data", (folder / "data").string(), "--transcript", (folder / "transcript").string()};
    args.insert(args.end(), more.begin(), more.end());
    kept_run r{wgs::testing::run_wgserver(args), folder / "data", ""};
    r.transcript = wgs::testing::file_bytes(folder / "transcript");
    return r;
}

TEST(SimulateFiles, ADurableRunPrintsAndLeavesWhatAThrowawayRunDoes) {
    const kept_run fast = simulate("throwaway", {}), durable = simulate("durable", {"--durable"});
    ASSERT_EQ(fast.run.status, 0) << fast.run.err;
    ASSERT_EQ(durable.run.status, 0) << durable.run.err;
    EXPECT_EQ(fast.run.out, durable.run.out);
    EXPECT_EQ(fast.transcript, durable.transcript);
    for (const char* file : {"quellans.log", "quellans.rpt", "audit.log"})
        EXPECT_EQ(wgs::testing::file_bytes(fast.data / file), wgs::testing::file_bytes(durable.data / file)) << file;
    const auto fast_dat = wgs::testing::run_wgserver({"dat", (fast.data / "quellans.dat").string()});
    const auto durable_dat = wgs::testing::run_wgserver({"dat", (durable.data / "quellans.dat").string()});
    ASSERT_EQ(fast_dat.status, 0) << fast_dat.err;
    EXPECT_EQ(fast_dat.out, durable_dat.out);

    /* The run did what there is to compare: bumps, refusals, delays still running at the end. */
    EXPECT_NE(fast.transcript.find(" hangup "), std::string::npos);
    EXPECT_NE(fast.transcript.find("by vector"), std::string::npos);
    EXPECT_FALSE(fast_dat.out.empty());
    EXPECT_GT(wgs::testing::file_bytes(fast.data / "quellans.log").size(), 1000u);
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

/* The program closes every keyed file as it exits: a durable one folds its
** log back in, so neither run leaves a log or its index beside a file. */
TEST(SimulateFiles, EitherRunEndsWithItsKeyedFilesClosed) {
    for (const bool durable : {false, true}) {
        const kept_run r = simulate(durable ? "closed-durable" : "closed-throwaway",
                                    durable ? std::vector<std::string>{"--durable"} : std::vector<std::string>{});
        ASSERT_EQ(r.run.status, 0) << r.run.err;
        EXPECT_EQ(names_in(r.data), (std::vector<std::string>{"accounts.dat", "audit.log", "quellans.dat",
                                                               "quellans.log", "quellans.rpt"}))
            << (durable ? "durable" : "throwaway");
        const auto accounts = wgs::testing::run_wgserver({"dat", (r.data / "accounts.dat").string()});
        ASSERT_EQ(accounts.status, 0) << accounts.err;
        EXPECT_FALSE(accounts.out.empty());
    }
}

}  // namespace
