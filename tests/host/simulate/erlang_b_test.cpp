/*
** With the module not loaded the board is a loss system: Poisson callers,
** exponential call lengths, N lines, a caller who finds them all busy is
** lost. Its blocked share must be Erlang B of the offered traffic.
*/

#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "model_text_run.h"

namespace {

/* The share of calls that find all `lines` busy, for offered traffic in
** erlangs: B(E, n) = E B(E, n-1) / (n + E B(E, n-1)), B(E, 0) = 1, which
** needs no factorials and keeps every step within [0, 1]. */
double erlang_b(double traffic, int lines) {
    double b = 1.0;
    for (int n = 1; n <= lines; n++) b = traffic * b / (n + traffic * b);
    return b;
}

TEST(ErlangB, KnownValues) {
    struct known {
        double traffic;
        int lines;
        double blocked;
    };
    const known table[] = {{1, 1, 0.5}, {2, 2, 0.4}, {1, 0, 1.0}, {10, 10, 0.214582}, {25, 30, 0.052603}};
    for (const known& k : table) EXPECT_NEAR(erlang_b(k.traffic, k.lines), k.blocked, 1e-6) << k.lines;
}

/* The blocked share of one seeded run. Calls last a minute on average, so
** a simulated day gives thousands of calls; a few hundred accounts are
** always enough that some are free to call. */
double blocked_share(int lines, double traffic, uint64_t seed, int days) {
    const double minutes = 1;
    const std::string text = fmt::format(R"(seed = {}
days = {}
channels = ["1-{}"]
[[group]]
name = "caller"
keys = ["MEMBER"]
accounts = 300
calls_per_hour = {}
call_length = {{ distribution = "exponential", mean = {} }}
)", seed, days, lines, traffic * 60 / minutes, minutes);
    const sim::run_tally t = sim::testing::run_model_text(text, false);
    const sim::group_tally& g = t.groups.at(0);
    EXPECT_EQ(g.unplaced, 0u);   /* every call was offered to the lines */
    EXPECT_EQ(g.total(sim::bumps), 0u);
    return double(g.total(sim::blocked)) / double(g.total(sim::calls));
}

TEST(ErlangB, BlockedShareWithoutTheModuleMatchesTheFormula) {
    struct pair {
        int lines;
        double traffic;
        int days;   /* of each batch: some 40 000 calls in all, or more */
    };
    const pair pairs[] = {{2, 1.5, 2}, {5, 4.0, 1}, {10, 9.0, 1}};
    const int batches = 8;
    for (const pair& p : pairs) {
        /* Independent seeds are independent batches: their spread gives
        ** the standard error without assuming the calls independent. */
        std::vector<double> shares;
        for (int k = 0; k < batches; k++) shares.push_back(blocked_share(p.lines, p.traffic, 1000 + uint64_t(k), p.days));
        double mean = 0, square = 0;
        for (double x : shares) mean += x / batches;
        for (double x : shares) square += (x - mean) * (x - mean);
        const double error = std::sqrt(square / (batches - 1) / batches);
        const double expected = erlang_b(p.traffic, p.lines);
        const double bound = 4 * error;
        SCOPED_TRACE(fmt::format("{} lines, {} erlangs: {:.5f} +- {:.5f}, formula {:.5f}", p.lines, p.traffic, mean,
                                 error, expected));
        EXPECT_LT(bound, 0.1 * expected);   /* tight enough to tell N lines from N +- 1 */
        EXPECT_NEAR(mean, expected, bound);
        EXPECT_GT(std::abs(mean - erlang_b(p.traffic, p.lines + 1)), bound);
        EXPECT_GT(std::abs(mean - erlang_b(p.traffic, p.lines - 1)), bound);
    }
}

}  // namespace
