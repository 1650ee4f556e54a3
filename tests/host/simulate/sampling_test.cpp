#include <array>
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "simulate/sampling.h"

namespace {

using sim::us_per_day;
using sim::us_per_hour;

TEST(Arrivals, ComeOnlyInHoursWithCallsAndAtTheirRate) {
    std::array<double, 24> rates{};
    rates[20] = 3600;   /* one a second, 20:00 to 20:59 */
    sim::random_stream r(1, 0);
    const int days = 10;
    int64_t count = 0;
    for (int64_t t = sim::next_arrival(r, rates, 0, days * us_per_day); t != INT64_MAX;
         t = sim::next_arrival(r, rates, t + 1, days * us_per_day)) {
        ASSERT_EQ(t / us_per_hour % 24, 20) << t;
        count++;
    }
    const double expected = 3600.0 * days;
    EXPECT_NEAR(double(count), expected, 4 * std::sqrt(expected));
}

/* A rate that rounds every gap to infinity must not search forever. */
TEST(Arrivals, StopAtTheEndOfTheRunHoweverRareTheCalls) {
    std::array<double, 24> rates;
    rates.fill(1e-300);
    sim::random_stream r(1, 0);
    EXPECT_EQ(sim::next_arrival(r, rates, 0, 3660 * us_per_day), INT64_MAX);
    rates.fill(0);
    EXPECT_EQ(sim::next_arrival(r, rates, 0, 3660 * us_per_day), INT64_MAX);
}

}  // namespace
