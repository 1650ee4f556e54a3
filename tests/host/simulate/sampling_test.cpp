#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "simulate/sampling.h"

namespace {

using sim::us_per_day;
using sim::us_per_hour;

/* A rate holds through its quarter hours and no others: an hour of them,
** and a single quarter whose neighbours in the same hour have none. */
TEST(Arrivals, ComeOnlyInQuarterHoursWithCallsAndAtTheirRate) {
    struct busy_quarters {
        int first, count;
    };
    for (const busy_quarters q : {busy_quarters{20 * 4, 4}, busy_quarters{20 * 4 + 1, 1}}) {
        sim::day_rates rates{};
        std::fill_n(rates.begin() + q.first, q.count, 3600);   /* one a second */
        sim::random_stream r(1, 0);
        const int days = 10;
        int64_t count = 0;
        for (int64_t t = sim::next_arrival(r, rates, 0, days * us_per_day); t != INT64_MAX;
             t = sim::next_arrival(r, rates, t + 1, days * us_per_day)) {
            const int64_t quarter = t / sim::us_per_quarter % sim::quarters_per_day;
            ASSERT_TRUE(quarter >= q.first && quarter < q.first + q.count) << t;
            count++;
        }
        const double expected = 900.0 * q.count * days;
        EXPECT_NEAR(double(count), expected, 4 * std::sqrt(expected)) << q.first;
    }
}

/* A rate that rounds every gap to infinity must not search forever. */
TEST(Arrivals, StopAtTheEndOfTheRunHoweverRareTheCalls) {
    sim::day_rates rates;
    rates.fill(1e-300);
    sim::random_stream r(1, 0);
    EXPECT_EQ(sim::next_arrival(r, rates, 0, 3660 * us_per_day), INT64_MAX);
    rates.fill(0);
    EXPECT_EQ(sim::next_arrival(r, rates, 0, 3660 * us_per_day), INT64_MAX);
}

}  // namespace
