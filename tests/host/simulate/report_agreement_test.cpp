/*
** The summary's counts against the module's own: the activity report that
** the run's last daily call appends holds the whole run, by category and
** time slot, for exactly the events the summary counts by group.
*/
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "simulate_run.h"
#include "wgserver_process.h"

namespace {

using sim::testing::slot_row;

TEST(SimulateSummary, AgreesWithTheActivityReportByCategoryAndSlot) {
    const auto data = wgs::testing::fresh_folder("agreement");
    const auto run = wgs::testing::run_wgserver(
        {"simulate", sim::testing::model_path("busy-all-day.toml").string(), "--data", data.string()});
    ASSERT_EQ(run.status, 0) << run.err;

    /* Which groups each report row counts: the first category key held,
    ** the exempt staff too; the robots' account flag keeps them out. */
    const std::map<std::string, std::vector<std::string>> groups_of_row = {
        {"GUEST", {"guest", "newbie"}}, {"MEMBER", {"member"}}, {"SPONSOR", {"staff"}}};
    const std::map<std::string, std::string> table_of_measure = {
        {"log-ons", "LOGONS"}, {"warnings", "WARNINGS"}, {"bumps", "BUMPS"}, {"refused", "DELAYS"}};

    std::map<std::string, sim::testing::group_summary> summary;
    for (const char* g : {"guest", "member", "newbie", "staff", "robot"})
        summary[g] = sim::testing::summary_of(run.out, g);
    const auto report = sim::testing::last_report(data / "quellans.rpt");
    ASSERT_EQ(report.size(), 4u);

    for (const auto& [measure, table] : table_of_measure) {
        ASSERT_EQ(report.at(table).size(), 10u) << table;
        for (const auto& [key, reported] : report.at(table)) {
            slot_row expected{};
            if (groups_of_row.count(key))
                for (const std::string& g : groups_of_row.at(key))
                    for (size_t s = 0; s < expected.size(); s++) expected[s] += summary[g].rows.at(measure)[s];
            EXPECT_EQ(reported, expected) << table << " " << key;
        }
    }

    /* The fixture reaches every slot, and the robots did log on. */
    for (const char* measure : {"log-ons", "warnings", "bumps", "refused"})
        for (uint64_t n : report.at(table_of_measure.at(measure)).at("GUEST")) EXPECT_GT(n, 0u) << measure;
    EXPECT_GT(summary["robot"].rows.at("log-ons")[0], 0u);
    EXPECT_EQ(run.out.find("passed 65535"), std::string::npos);
}

/* The summary counts on where the module's 16-bit counters start again at
** 0, and says so. */
TEST(SimulateSummary, CountsPastTheReportsLimitAgreeModuloItAndAreFlagged) {
    const auto data = wgs::testing::fresh_folder("past-limit");
    const auto run = wgs::testing::run_wgserver(
        {"simulate", sim::testing::model_path("past-the-counters.toml").string(), "--data", data.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const uint64_t logons = sim::testing::summary_of(run.out, "member").rows.at("log-ons")[0];
    EXPECT_GT(logons, 65535u);
    EXPECT_EQ(sim::testing::last_report(data / "quellans.rpt").at("LOGONS").at("MEMBER")[0], logons % 65536);
    EXPECT_NE(run.out.find("Some counts passed 65535: the module's activity report counts to 65535 and starts again at 0."),
              std::string::npos);
}

TEST(SimulateSummary, TheLongestWaitIsWholeCallBackStepsPastTheDelay) {
    const auto run = wgs::testing::run_wgserver(
        {"simulate", sim::testing::model_path("busy-all-day.toml").string(), "--days", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    /* Guests call back every five minutes and every line is guarded with
    ** the window always open: a guest gets back on no sooner than 1800
    ** seconds after his bump, and always on a five-minute step. */
    const auto at = run.out.find("the longest wait from bump to log-on ", run.out.find("Group guest:"));
    ASSERT_NE(at, std::string::npos) << run.out;
    int h = -1, m = -1, s = -1;
    ASSERT_EQ(std::sscanf(run.out.c_str() + at, "the longest wait from bump to log-on %d:%d:%d.", &h, &m, &s), 3);
    const int seconds = h * 3600 + m * 60 + s;
    EXPECT_GE(seconds, 1800);
    EXPECT_EQ(seconds % 300, 0) << h << ":" << m << ":" << s;
}

TEST(SimulateSummary, AReserveOfTheWholeRangeLeavesTheModuleIdle) {
    const auto data = wgs::testing::fresh_folder("idle");
    const auto run = wgs::testing::run_wgserver(
        {"simulate", sim::testing::model_path("reserve-whole-range.toml").string(), "--data", data.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("reserve 8: no line is left to guard and the module stays idle"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("busy threshold"), std::string::npos) << run.out;
    const auto guest = sim::testing::summary_of(run.out, "guest");
    EXPECT_EQ(guest.rows.at("warnings"), slot_row{});
    EXPECT_GT(guest.rows.at("blocked")[5], 0u);   /* 10 erlangs on 8 lines, at 21:00 */
    EXPECT_NE(wgs::testing::file_bytes(data / "audit.log").find("Orvimax Quellan Config Error"), std::string::npos);
}

}  // namespace
