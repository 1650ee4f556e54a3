/*
** The busy lines by time of day. Calls made only between 20:00 and 21:00,
** each exactly ten minutes long, on more lines than are ever busy: the
** lines are busy only from 20:00 to 21:10, and in all for ten minutes per
** log-on, to the microsecond.
*/

#include <numeric>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "model_text_run.h"
#include "simulate/sampling.h"

namespace {

sim::run_tally evening_run(bool with_module) {
    std::string rates = "0";
    for (int h = 1; h < 24; h++) rates += h == 20 ? ", 30" : ", 0";
    const std::string text = fmt::format(R"(seed = 5
days = 3
channels = ["1-40"]
[options]
17 = 1
18 = 2
[[group]]
name = "caller"
keys = ["SPONSOR"]
accounts = 200
calls_per_hour = [{}]
call_length = {{ distribution = "fixed", mean = 10 }}
)", rates);
    return sim::testing::run_model_text(text, with_module);
}

TEST(BusyLines, AreCountedWhenAndAsLongAsTheCallsLast) {
    const sim::run_tally t = evening_run(false);
    const sim::group_tally& g = t.groups.at(0);
    ASSERT_GT(g.total(sim::logons), 50u);
    ASSERT_EQ(g.total(sim::blocked), 0u);

    constexpr int64_t part_us = sim::day_part_minutes * 60 * sim::us_per_second;
    const int first_busy = 20 * 60 / sim::day_part_minutes, last_busy = 21 * 60 / sim::day_part_minutes;
    for (int p = 0; p < sim::day_parts; p++) {
        SCOPED_TRACE(p);
        const int64_t all = t.busy_us[size_t(p)], guarded = t.busy_guarded_us[size_t(p)];
        if (p < first_busy || p > last_busy) {
            EXPECT_EQ(all, 0);
        } else if (p < last_busy) {
            EXPECT_GT(all, 0);
        }
        EXPECT_LE(guarded, all);
        EXPECT_LE(guarded, 2 * 3 * part_us);   /* two guarded lines, three days */
    }
    const int64_t total = std::accumulate(t.busy_us.begin(), t.busy_us.end(), int64_t(0));
    EXPECT_EQ(total, int64_t(g.total(sim::logons)) * 600 * sim::us_per_second);
}

/* The module bumps from the two guarded lines; a bumped call ends early,
** so the busy time falls short of ten minutes a log-on. */
TEST(BusyLines, EndWithTheBump) {
    const sim::run_tally t = evening_run(true);
    const sim::group_tally& g = t.groups.at(0);
    ASSERT_GT(g.total(sim::bumps), 0u);
    const int64_t total = std::accumulate(t.busy_us.begin(), t.busy_us.end(), int64_t(0));
    EXPECT_LT(total, int64_t(g.total(sim::logons)) * 600 * sim::us_per_second);
}

}  // namespace
