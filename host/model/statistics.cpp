#include "model/statistics.h"

#include <algorithm>
#include <cmath>

namespace fit {

namespace {

constexpr double z95 = 1.959963984540054;   /* the normal's 97.5% point */

/* The p-quantile of a chi-square with `k` degrees of freedom, by Wilson and
** Hilferty's cube-root normal approximation: within a few parts in a
** thousand from k = 2 on, which is far finer than the intervals it bounds. */
double chi_square_quantile(double k, double z) {
    const double a = 2.0 / (9.0 * k);
    const double c = 1.0 - a + z * std::sqrt(a);
    return k * c * c * c;
}

}  // namespace

/* Garwood's interval: the chi-square bounds of the count's mean. */
interval poisson_interval(uint64_t count) {
    const double k = double(count);
    const double low = count == 0 ? 0.0 : chi_square_quantile(2 * k, -z95) / 2;
    const double high = chi_square_quantile(2 * k + 2, z95) / 2;
    return {std::max(0.0, low), high};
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
