#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "simulate/sampling.h"

namespace {

using sim::us_per_day;
using sim::us_per_hour;

sim::week_rates every_day(const sim::day_rates& rates) {
    sim::week_rates week;
    week.fill(&rates);
    return week;
}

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
        const sim::week_rates week = every_day(rates);
        for (int64_t t = sim::next_arrival(r, week, 0, days * us_per_day); t != INT64_MAX;
             t = sim::next_arrival(r, week, t + 1, days * us_per_day)) {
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
    EXPECT_EQ(sim::next_arrival(r, every_day(rates), 0, 3660 * us_per_day), INT64_MAX);
    rates.fill(0);
    EXPECT_EQ(sim::next_arrival(r, every_day(rates), 0, 3660 * us_per_day), INT64_MAX);
}

/* A run from a Friday: its second and third days, and the ninth and tenth,
** are a weekend's, by the board's date. No call on a weekday, none missing
** on a weekend day; and a group without weekend rates has one set all week. */
TEST(Arrivals, FollowTheWeekendRatesOnSaturdaysAndSundaysOnly) {
    sim::user_group g;
    g.weekend_calls_per_hour.emplace();
    std::fill_n(g.weekend_calls_per_hour->begin() + 80, 4, 3600);
    const wgs::clock_seconds friday = wgs::from_civil({1997, 6, 6, 0, 0, 0});
    const sim::week_rates week = sim::week_of(g, friday);
    std::array<int64_t, 14> by_day{};
    sim::random_stream r(1, 0);
    for (int64_t t = sim::next_arrival(r, week, 0, 14 * us_per_day); t != INT64_MAX;
         t = sim::next_arrival(r, week, t + 1, 14 * us_per_day))
        by_day[size_t(t / us_per_day)]++;
    for (size_t d = 0; d < by_day.size(); d++) {
        const bool weekend = d % 7 == 1 || d % 7 == 2;
        if (weekend) EXPECT_NEAR(double(by_day[d]), 3600.0, 4 * 60.0) << d;
        else EXPECT_EQ(by_day[d], 0) << d;
    }
    g.weekend_calls_per_hour.reset();
    for (const sim::day_rates* day : sim::week_of(g, friday)) EXPECT_EQ(day, &g.calls_per_hour);
}

}  // namespace
