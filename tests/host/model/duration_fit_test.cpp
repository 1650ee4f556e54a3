/*
** Lengths drawn from each of the simulator's laws, rounded to seconds as a
** recording has them: the fit names the law and its figures, also when
** some lengths were cut short as a bump cuts a call.
*/
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "model/duration_fit.h"
#include "simulate/sampling.h"

namespace {

using sim::duration_law;

struct drawn_case {
    duration_law truth;      /* seconds */
    bool cut;                /* cut a third of the lengths short, at random */
};

std::vector<fit::length> draw_lengths(const drawn_case& c, int n, uint64_t seed) {
    sim::random_stream r(seed, 0), cutter(seed, 1);
    std::vector<fit::length> lengths;
    for (int i = 0; i < n; i++) {
        const double whole = std::round(sim::draw(r, c.truth));
        const double cut_at = std::round(cutter.exponential(2 * c.truth.mean));
        if (c.cut && cut_at < whole) lengths.push_back({cut_at, true});
        else lengths.push_back({whole, false});
    }
    return lengths;
}

TEST(DurationFit, NamesTheLawAndItsFigures) {
    const drawn_case cases[] = {
        {{duration_law::exponential, 900, 0}, false},
        {{duration_law::lognormal, 1800, 1200}, false},
        {{duration_law::fixed, 600, 0}, false},
        {{duration_law::exponential, 1200, 0}, true},
        {{duration_law::lognormal, 1800, 600}, true},
    };
    const int n = 4000;
    for (const drawn_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "law " << c.truth.kind << " mean " << c.truth.mean << (c.cut ? " cut" : ""));
        const fit::duration_fit f = fit::fit_durations(draw_lengths(c, n, 5));
        EXPECT_EQ(f.law.kind, c.truth.kind);
        /* Four standard errors of the mean, as the law spreads. */
        const double spread = c.truth.kind == duration_law::fixed ? 1 : std::max(c.truth.mean, c.truth.sd);
        EXPECT_NEAR(f.law.mean, c.truth.mean, 4 * spread / std::sqrt(double(f.sample)) + 1);
        if (c.truth.kind == duration_law::lognormal) {
            EXPECT_NEAR(f.law.sd, c.truth.sd, 0.1 * c.truth.sd);
        }
        EXPECT_EQ(f.cut_short > 0, c.cut);
        if (c.truth.kind != duration_law::fixed) {
            EXPECT_GT(f.ks_p_value, 0.01) << f.ks_distance;
        }
    }
}

/* The test rejects a law that is not the sample's: lengths of two kinds of
** call, short and long, are neither exponential nor lognormal. */
TEST(DurationFit, TheTestRejectsALawThatDoesNotFit) {
    std::vector<fit::length> lengths;
    for (int i = 0; i < 2000; i++) lengths.push_back({i % 2 ? 60.0 + i % 7 : 3600.0 + i % 11});
    const fit::duration_fit f = fit::fit_durations(lengths);
    EXPECT_LT(f.ks_p_value, 0.001) << f.ks_distance;
}

}  // namespace
