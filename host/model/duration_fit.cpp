/*
 * Fits an exponential and a lognormal law to a sample of lengths and picks one, unless the
 * likelier whole lengths lie so close together that a fixed law is taken at once. fit_durations
 * floors and sorts the lengths and tallies their weights, then hands the same vector to both fits.
 * ks_distance walks that sorted vector against the chosen law. A cut-short length counts in the
 * fits by its chance of lasting longer.
 */
#include "model/duration_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "model/statistics.h"

namespace fit {

using sim::duration_law;

double cdf(const duration_law& law, double x) {
    switch (law.kind) {
    case duration_law::exponential:
        return 1 - std::exp(-x / law.mean);
    case duration_law::lognormal: {
        // The law holds the mean and sd of the lengths themselves, so the log scale's variance and
        // mean are worked back from them: mean 600 and sd 600 give s2 = ln 2 = 0.693 and mu =
        // 6.397 - 0.347 = 6.050.
        const double s2 = std::log1p((law.sd * law.sd) / (law.mean * law.mean));
        const double mu = std::log(law.mean) - s2 / 2;
        return 0.5 * std::erfc(-(std::log(x) - mu) / std::sqrt(2 * s2));
    }
    case duration_law::fixed:
        break;
    }
    return x >= law.mean ? 1 : 0;
}

namespace {

/* The largest gap between the law and the sample's distribution, which is
** Kaplan and Meier's product: a length cut short leaves the ones at risk
** fewer without a step of its own. */
double ks_distance(const std::vector<length>& sorted, const duration_law& law) {
    double survive = 1, d = 0, at_risk = 0;
    for (const length& l : sorted) at_risk += l.weight;
    for (const length& l : sorted) {
        if (!l.cut_short && at_risk > 0) {
            // The law is held against both ends of the sample's step, as either may be the further
            // from it. Lengths 60, 120 (cut short) and 180 of weight 1 take survive from 1 to 2/3,
            // leave it there at 120, and drop it to 0 at 180, where one is at risk.
            const double before = 1 - survive;
            survive *= std::max(0.0, 1 - l.weight / at_risk);
            const double f = cdf(law, l.seconds);
            d = std::max({d, std::abs(f - before), std::abs((1 - survive) - f)});
        }
        at_risk -= l.weight;
    }
    return d;
}

family_fit exponential_fit(const std::vector<length>& x, double ended) {
    double total = 0;
    for (const length& l : x) total += l.weight * l.seconds;
    // Cut-short lengths add their time to the total but nothing to the count that divides it: 100
    // and 200 ended, with 300 cut short, give 600 / 2 = 300 and a log likelihood of -2 ln 300 - 2
    // = -13.41.
    const double mean = total / ended;
    family_fit f{{duration_law::exponential, mean, 0}, -ended * std::log(mean) - total / mean, 0};
    f.aic = 2 * 1 - 2 * f.log_likelihood;
    return f;
}

/* ln(1 - Phi(z)), kept finite far out in the tail. */
double log_upper_tail(double z) {
    const double tail = 0.5 * std::erfc(z / std::numbers::sqrt2);
    // Where erfc has all but underflowed, the log of the tail's leading asymptotic term stands in;
    // z is large and positive there, so its log exists.
    return tail > 1e-300 ? std::log(tail) : -z * z / 2 - std::log(z * std::sqrt(2 * std::numbers::pi));
}

double lognormal_log_likelihood(const std::vector<length>& x, double mu, double sigma) {
    double sum = 0;
    const double constant = std::log(sigma) + 0.5 * std::log(2 * std::numbers::pi);
    for (const length& l : x) {
        const double lx = std::log(l.seconds), z = (lx - mu) / sigma;
        // A whole length counts by its density, and -lx turns the density over ln x into one over
        // seconds; without it the AIC could not be set beside the exponential's.
        sum += l.weight * (l.cut_short ? log_upper_tail(z) : -lx - constant - z * z / 2);
    }
    return sum;
}

/* Nelder and Mead's simplex on (mu, log sigma): two parameters, a smooth
** surface, and a start near the top when few lengths were cut short. */
std::array<double, 2> simplex_maximum(const std::vector<length>& x, std::array<double, 2> start) {
    // Searching over log sigma keeps sigma positive wherever the simplex steps.
    auto value = [&](const std::array<double, 2>& p) { return lognormal_log_likelihood(x, p[0], std::exp(p[1])); };
    std::array<std::array<double, 2>, 3> v = {start, std::array<double, 2>{start[0] + 0.1, start[1]},
                                              std::array<double, 2>{start[0], start[1] + 0.1}};
    std::array<double, 3> f = {value(v[0]), value(v[1]), value(v[2])};
    for (int round = 0; round < 400; round++) {
        std::array<int, 3> order = {0, 1, 2};
        std::sort(order.begin(), order.end(), [&](int a, int b) { return f[size_t(a)] > f[size_t(b)]; });
        const auto best = size_t(order[0]), middle = size_t(order[1]), worst = size_t(order[2]);
        if (std::abs(f[best] - f[worst]) < 1e-9 * (1 + std::abs(f[best]))) break;
        const std::array<double, 2> centre = {(v[best][0] + v[middle][0]) / 2, (v[best][1] + v[middle][1]) / 2};
        // t places a point on the line through the centre and the worst corner: 1 is the corner
        // itself, -1 its mirror image, -2 twice as far beyond the centre, and 0.5 halfway in.
        auto toward = [&](double t) {
            return std::array<double, 2>{centre[0] + t * (v[worst][0] - centre[0]), centre[1] + t * (v[worst][1] - centre[1])};
        };
        const auto reflected = toward(-1);
        const double fr = value(reflected);
        if (fr > f[best]) {
            const auto expanded = toward(-2);
            const double fe = value(expanded);
            v[worst] = fe > fr ? expanded : reflected;
            f[worst] = std::max(fe, fr);
        } else if (fr > f[middle]) {
            v[worst] = reflected, f[worst] = fr;
        } else {
            const auto contracted = toward(0.5);
            const double fc = value(contracted);
            if (fc > f[worst]) {
                v[worst] = contracted, f[worst] = fc;
            } else {
                for (size_t i : {middle, worst}) {
                    v[i] = {(v[i][0] + v[best][0]) / 2, (v[i][1] + v[best][1]) / 2};
                    f[i] = value(v[i]);
                }
            }
        }
    }
    return v[size_t(std::max_element(f.begin(), f.end()) - f.begin())];
}

/* The law is given by the lengths' own mean and sd. The log lengths that
** ended of themselves start the search; with none cut short, their mean
** and (biased) variance are the answer already. */
family_fit lognormal_fit(const std::vector<length>& x) {
    double sum_logs = 0, square = 0, ended = 0;
    bool cut = false;
    for (const length& l : x)
        if (!l.cut_short) sum_logs += l.weight * std::log(l.seconds), ended += l.weight;
        else if (l.weight > 0) cut = true;
    double mu = sum_logs / ended;
    for (const length& l : x)
        if (!l.cut_short) square += l.weight * (std::log(l.seconds) - mu) * (std::log(l.seconds) - mu);
    // Equal lengths have no spread; the floor holds sigma at 1e-6 or more, so its log and the
    // divisions by it stay finite.
    double sigma = std::sqrt(std::max(square / ended, 1e-12));
    if (cut) {
        const auto top = simplex_maximum(x, {mu, std::log(sigma)});
        mu = top[0], sigma = std::exp(top[1]);
    }
    const double s2 = sigma * sigma;
    const double mean = std::exp(mu + s2 / 2);
    family_fit f{{duration_law::lognormal, mean, mean * std::sqrt(std::expm1(s2))}, lognormal_log_likelihood(x, mu, sigma), 0};
    f.aic = 2 * 2 - 2 * f.log_likelihood;
    return f;
}

}  // namespace

/* A fixed law's lengths are known to the second, as recordings give them. */
double law_density(const duration_law& law, double x) {
    switch (law.kind) {
    case duration_law::exponential:
        return std::exp(-x / law.mean) / law.mean;
    case duration_law::lognormal: {
        const double s2 = std::log1p((law.sd * law.sd) / (law.mean * law.mean));
        const double z = (std::log(x) - (std::log(law.mean) - s2 / 2)) / std::sqrt(s2);
        return std::exp(-z * z / 2) / (x * std::sqrt(2 * std::numbers::pi * s2));
    }
    case duration_law::fixed:
        break;
    }
    return std::abs(x - law.mean) <= 1 ? 0.5 : 0;
}

duration_fit fit_durations(std::vector<length> lengths) {
    for (length& l : lengths) l.seconds = std::max(l.seconds, 0.5);
    std::sort(lengths.begin(), lengths.end(), [](const length& a, const length& b) {
        // At equal seconds the ended lengths come first, so ks_distance still counts those cut at
        // that moment as at risk.
        return a.seconds != b.seconds ? a.seconds < b.seconds : !a.cut_short && b.cut_short;
    });
    duration_fit r;
    /* A length more likely not the law's than the law's says nothing of
    ** whether the law is a fixed one. */
    double lo = INFINITY, hi = -INFINITY, sum = 0, ended = 0, likely = 0, cut = 0;
    for (const length& l : lengths) {
        if (l.cut_short) {
            cut += l.weight;
            continue;
        }
        ended += l.weight;
        if (l.weight < 0.5) continue;
        lo = std::min(lo, l.seconds), hi = std::max(hi, l.seconds), sum += l.seconds, likely++;
    }
    r.sample = uint64_t(std::llround(ended));
    r.cut_short = uint64_t(std::llround(cut));
    // With no likely length hi - lo is minus infinity, which would pass the test, so likely is
    // checked first. Lengths of 300, 300 and 301 spread by 1 and give a fixed law of 300.33; both
    // family fits then stay unset.
    if (likely > 0 && hi - lo <= 1) {
        r.law = {duration_law::fixed, sum / likely, 0};
        return r;
    }
    r.exponential = exponential_fit(lengths, ended);
    r.lognormal = lognormal_fit(lengths);
    // A tie goes to the exponential; the lognormal's second parameter must raise the log
    // likelihood by more than 1 to win.
    r.law = r.lognormal->aic < r.exponential->aic ? r.lognormal->law : r.exponential->law;
    r.ks_distance = ks_distance(lengths, r.law);
    r.ks_p_value = kolmogorov_p_value(r.ks_distance, r.sample);
    return r;
}

}  // namespace fit
