/*
 * Checks how a day's quarter-hour call counts are pooled into periods and turned into rates. Each
 * sample day goes through pool_quarters, the periods are checked for covering the day and for
 * keeping all the calls, and rates_of then spreads them back over the quarters. The sample days
 * differ in whether a quarter, or even the whole day, reaches fewest_calls.
 */
#include <numeric>

#include <gtest/gtest.h>

#include "model/rate_fit.h"

namespace {

/* Every quarter hour in exactly one period, in order from midnight. */
void expect_whole_day(const std::vector<fit::period>& periods) {
    int next = 0;
    for (const fit::period& p : periods) {
        // A gap or an overlap between periods shows here, as each must start where the last one
        // ended.
        EXPECT_EQ(p.first, next);
        EXPECT_GT(p.count, 0);
        next += p.count;
    }
    EXPECT_EQ(next, sim::quarters_per_day);
}

TEST(RatePooling, QuarterHoursWithFewCallsJoinTheirNeighbours) {
    struct day {
        const char* name;
        double busy_calls, quiet_calls;   /* a busy evening from 18:00, a quiet rest */
    };
    const day days[] = {{"every quarter enough", 40, 25}, {"quiet night pooled", 60, 3}, {"too few for a day", 0.1, 0.1}};
    fit::quarter_counts hours;
    // A quarter hour seen on thirty days is 30 * 0.25 = 7.5 hours.
    hours.fill(7.5);   /* thirty days */
    for (const day& d : days) {
        SCOPED_TRACE(d.name);
        fit::quarter_counts calls;
        // Quarter 72 starts at 72 / 4 = 18:00.
        for (int q = 0; q < sim::quarters_per_day; q++) calls[size_t(q)] = q >= 72 ? d.busy_calls : d.quiet_calls;
        const auto periods = fit::pool_quarters(calls, hours);
        expect_whole_day(periods);
        const double total = std::accumulate(calls.begin(), calls.end(), 0.0);
        double seen = 0;
        for (const fit::period& p : periods) {
            seen += p.calls;
            if (total >= fit::fewest_calls) {
                EXPECT_GE(p.calls, fit::fewest_calls) << p.first;
            }
            EXPECT_DOUBLE_EQ(p.rate, p.calls / p.hours);
            EXPECT_LE(p.range.low, p.rate);
            EXPECT_GE(p.range.high, p.rate);
        }
        EXPECT_DOUBLE_EQ(seen, total);
        if (d.quiet_calls >= fit::fewest_calls) {
            EXPECT_EQ(periods.size(), 96u);
        }
        // The third day has only 96 * 0.1 = 9.6 calls, so pooling ends with one period for the
        // whole day.
        if (total < fit::fewest_calls) {
            EXPECT_EQ(periods.size(), 1u);
        }
        /* A busy quarter is never pooled to make up a quiet one's count. */
        if (d.busy_calls >= fit::fewest_calls) {
            EXPECT_EQ(periods.back().count, 1);
        }
        const sim::day_rates rates = fit::rates_of(periods);
        EXPECT_DOUBLE_EQ(rates[95], periods.back().rate);
        EXPECT_DOUBLE_EQ(rates[0], periods.front().rate);
    }
}

}  // namespace
