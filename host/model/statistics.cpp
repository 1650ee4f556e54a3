#include "model/statistics.h"

#include <algorithm>
#include <cmath>

namespace fit {

namespace {

constexpr double z95 = 1.959963984540054;   /* the normal's 97.5% point */

/* The quantile at normal deviate `z` of a chi-square with `k` degrees of
** freedom, by Wilson and Hilferty's cube-root approximation: within a part
** in ten thousand from k = 100 on. */
double chi_square_quantile(double k, double z) {
    const double a = 2.0 / (9.0 * k);
    const double c = 1.0 - a + z * std::sqrt(a);
    return k * c * c * c;
}

}  // namespace

/* The chance of at most `k` events of a Poisson stream of mean `mu`. */
double poisson_cdf(uint64_t k, double mu) {
    if (mu <= 0) return 1;
    double sum = 0;
    for (uint64_t j = 0; j <= k; j++) sum += std::exp(-mu + double(j) * std::log(mu) - std::lgamma(double(j) + 1));
    return std::min(sum, 1.0);
}

/* The mean at which at most `k` events have chance `p`: it falls as the
** mean grows, so halving the bracket finds it. */
double mean_where(uint64_t k, double p) {
    double lo = 0, hi = double(k) + 20 * std::sqrt(double(k) + 1) + 20;
    for (int step = 0; step < 100 && hi - lo > 1e-9 * hi; step++) {
        const double mid = (lo + hi) / 2;
        (poisson_cdf(k, mid) > p ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

/* Garwood's interval: the means under which the count seen is just in the
** tail. Summed exactly for small counts; from 50 on, where the sum grows
** long, the chi-square form is as good to four figures. */
interval poisson_interval(uint64_t count) {
    constexpr uint64_t summed_below = 50;
    if (count < summed_below)
        return {count == 0 ? 0.0 : mean_where(count - 1, 0.975), mean_where(count, 0.025)};
    const double k = double(count);
    return {chi_square_quantile(2 * k, -z95) / 2, chi_square_quantile(2 * k + 2, z95) / 2};
}

interval share_interval(uint64_t hits, uint64_t trials) {
    if (trials == 0) return {0, 1};
    const double n = double(trials), p = double(hits) / n, z2 = z95 * z95;
    const double centre = (p + z2 / (2 * n)) / (1 + z2 / n);
    const double half = z95 * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n)) / (1 + z2 / n);
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

double kolmogorov_p_value(double d, uint64_t n) {
    if (n == 0) return 1;
    const double root = std::sqrt(double(n));
    const double lambda = (root + 0.12 + 0.11 / root) * d;
    if (lambda < 0.2) return 1;
    double sum = 0;
    for (int k = 1; k <= 100; k++) {
        const double term = std::exp(-2.0 * k * k * lambda * lambda);
        sum += (k % 2 ? 2 : -2) * term;
        if (term < 1e-12) break;
    }
    return std::clamp(sum, 0.0, 1.0);
}

}  // namespace fit
