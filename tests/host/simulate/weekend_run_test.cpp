/*
** A run follows the board's calendar: a group that calls only at weekends
** makes no call in a run of weekdays and its calls in a run of a weekend,
** and one without weekend rates calls every day as it always has.
*/

#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "model_text_run.h"

namespace {

uint64_t logons(const std::string& start, int days, const std::string& weekend) {
    const std::string text = fmt::format(R"(seed = 3
days = {}
start = {}
channels = ["1-40"]
[[group]]
name = "caller"
keys = ["MEMBER"]
accounts = 200
calls_per_hour = {}
{}
call_length = {{ distribution = "fixed", mean = 1 }}
)", days, start, weekend.empty() ? 6 : 0, weekend.empty() ? "" : "weekend_calls_per_hour = " + weekend);
    return sim::testing::run_model_text(text, false).groups.at(0).total(sim::logons);
}

TEST(WeekendRun, CallsOnlyOnTheDaysWhoseRatesHaveCalls) {
    struct run_case {
        const char* start;
        int days;
        const char* weekend;
        uint64_t low, high;
    };
    const run_case cases[] = {
        {"1997-06-02", 5, "6", 0, 0},        /* Monday to Friday */
        {"1997-06-07", 2, "6", 230, 350},    /* Saturday and Sunday: 288 expected */
        {"1997-06-02", 5, "", 620, 820},     /* no weekend rates: 720 expected */
    };
    for (const run_case& c : cases) {
        const uint64_t n = logons(c.start, c.days, c.weekend);
        EXPECT_GE(n, c.low) << c.start << " " << c.weekend;
        EXPECT_LE(n, c.high) << c.start << " " << c.weekend;
    }
}

}  // namespace
