/*
** The fit's intervals and test figure against the values SciPy gives for
** them (scipy.stats: chi2.ppf for Garwood's bounds, kstwobign.sf for
** Kolmogorov's limit, the Wilson score written out on norm.ppf(0.975)).
*/
#include <gtest/gtest.h>

#include "model/statistics.h"

namespace {

// The upper bound for a count of 0 is -ln(0.025) = 3.6889, the mean at which seeing nothing has a
// chance of 2.5 %.
TEST(PoissonInterval, GarwoodsBoundsSmallAndLarge) {
    struct known {
        uint64_t count;
        double low, high;
    };
    const known table[] = {{0, 0, 3.6889}, {1, 0.0253, 5.5716}, {5, 1.6235, 11.6683}, {20, 12.2165, 30.8884},
                           {100, 81.364, 121.6268}};
    for (const known& k : table) {
        const fit::interval i = fit::poisson_interval(k.count);
        // The 1 + keeps the tolerance above zero when the lower bound is 0.
        EXPECT_NEAR(i.low, k.low, 2e-4 * (1 + k.low)) << k.count;
        EXPECT_NEAR(i.high, k.high, 2e-4 * k.high) << k.count;
    }
}

TEST(ShareInterval, WilsonsScoreStaysInsideTheEnds) {
    struct known {
        uint64_t hits, trials;
        double low, high;
    };
    // No trials at all give the whole range from 0 to 1 instead of a division by zero.
    const known table[] = {{0, 10, 0, 0.2775}, {5, 10, 0.2366, 0.7634}, {50, 100, 0.4038, 0.5962}, {10, 10, 0.7225, 1},
                           {0, 0, 0, 1}};
    for (const known& k : table) {
        const fit::interval i = fit::share_interval(k.hits, k.trials);
        EXPECT_NEAR(i.low, k.low, 1e-4) << k.hits << "/" << k.trials;
        EXPECT_NEAR(i.high, k.high, 1e-4) << k.hits << "/" << k.trials;
    }
}

TEST(KolmogorovPValue, MatchesTheLimitingDistribution) {
    struct known {
        double d;
        uint64_t n;
        double p;
    };
    // The figures include the small-sample factor: the limit is taken at d * (sqrt(n) + 0.12 +
    // 0.11 / sqrt(n)). For 0.1 and 100 that is 0.1 * 10.131 = 1.0131, which gives 0.256221.
    const known table[] = {{0.05, 400, 0.263334}, {0.1, 100, 0.256221}, {0.02, 1000, 0.814948}, {0.5, 100, 0}};
    for (const known& k : table) EXPECT_NEAR(fit::kolmogorov_p_value(k.d, k.n), k.p, 1e-5) << k.d << " " << k.n;
    // So near zero the alternating series hardly converges, yet the answer must be exactly 1.
    EXPECT_EQ(fit::kolmogorov_p_value(0.001, 10), 1);
}

}  // namespace
