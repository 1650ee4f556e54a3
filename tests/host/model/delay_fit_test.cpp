/*
** Call-back delays mixed with the fresh calls that fall in the window after
** a setback, drawn as the simulator's callers make them: the caller calls
** back with the share's chance after the law's delay, unless a fresh call
** of his comes first. The fit gives back the law; fitted as plain lengths,
** the fresh calls stretch it.
*/
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "model/call_history.h"
#include "model/delay_fit.h"
#include "simulate/sampling.h"

namespace {

using sim::duration_law;

struct mixed_case {
    duration_law truth;       /* seconds */
    double share;
    double fresh_per_hour;    /* the caller's own fresh calls */
};

std::vector<fit::delay_try> draw_tries(const mixed_case& c, int setbacks) {
    sim::random_stream r(5, 0);
    std::vector<fit::delay_try> tries;
    const double rate = c.fresh_per_hour / 3600;
    for (int i = 0; i < setbacks; i++) {
        const double fresh = r.exponential(1 / rate);
        const bool back = r.uniform() < c.share;
        const double delay = sim::draw(r, c.truth);
        const double next = std::round(back ? std::min(delay, fresh) : fresh);
        const double window = double(fit::callback_window);
        tries.push_back(next <= window ? fit::delay_try{next, rate} : fit::delay_try{window, rate, false});
    }
    return tries;
}

TEST(DelayFit, GivesBackTheLawThatFreshCallsInTheWindowWouldStretch) {
    const mixed_case cases[] = {
        {{duration_law::exponential, 1200, 0}, 0.5, 0.1},
        {{duration_law::lognormal, 600, 400}, 0.8, 0.1},
        {{duration_law::fixed, 120, 0}, 0.9, 0.1},
    };
    for (const mixed_case& c : cases) {
        SCOPED_TRACE(c.truth.mean);
        const auto tries = draw_tries(c, 8000);
        const fit::duration_fit f = fit::fit_delays(tries, c.share);
        EXPECT_EQ(f.law.kind, c.truth.kind);
        EXPECT_NEAR(f.law.mean, c.truth.mean, 0.05 * c.truth.mean);
        if (c.truth.kind == duration_law::lognormal) {
            EXPECT_NEAR(f.law.sd, c.truth.sd, 0.1 * c.truth.sd);
        }
        if (c.truth.kind != duration_law::fixed) {
            EXPECT_GT(f.ks_p_value, 0.01);
        }

        std::vector<double> plain;
        for (const auto& t : tries)
            if (t.tried) plain.push_back(t.seconds);
        const fit::duration_fit stretched = fit::fit_durations(plain);
        EXPECT_TRUE(stretched.law.kind != c.truth.kind || stretched.law.mean > 1.15 * c.truth.mean)
            << "the fresh calls should show in a plain fit, or the case shows nothing";
    }
}

/* With nobody calling back, every try is a fresh call: the weights cannot
** settle on a law, and the fit still ends with one. */
TEST(DelayFit, EndsWhenNoTryIsACallBack) {
    const auto tries = draw_tries({{duration_law::exponential, 600, 0}, 0, 0.5}, 500);
    ASSERT_FALSE(tries.empty());
    const fit::duration_fit f = fit::fit_delays(tries, 0);
    EXPECT_TRUE(std::isfinite(f.law.mean));
}

}  // namespace
