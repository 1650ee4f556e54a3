/*
** The few figures a fit reports with its estimates: intervals for a count
** and a share, and the significance of a Kolmogorov-Smirnov distance.
*/
#ifndef QUELLAN_FIT_STATISTICS_H
#define QUELLAN_FIT_STATISTICS_H

#include <cstdint>

namespace fit {

struct interval {
    double low = 0, high = 0;
};

/* Where the mean of a Poisson count lies, with 95% confidence, given that
** `count` were seen. */
interval poisson_interval(uint64_t count);

/* Where a share lies, with 95% confidence, given `hits` of `trials`
** (Wilson's score interval: it stays inside [0, 1] and is sound near the
** ends). Trials 0: [0, 1]. */
interval share_interval(uint64_t hits, uint64_t trials);

/* The chance of a distance at least `d` between the empirical and the true
** distribution of `n` draws (Kolmogorov's limit, with Stephens' small
** sample correction). */
double kolmogorov_p_value(double d, uint64_t n);

}  // namespace fit

#endif
