/*
 * Sums neighbouring quarter hours into periods first and derives rates only once the periods are
 * final, because the last period can still grow. A second step spreads each period's rate back
 * over its quarter hours.
 */
#include "model/rate_fit.h"

#include <cmath>

namespace fit {

namespace {

// Without hours of history the rate is 0 and the range empty, which avoids dividing by zero.
void close(period& p) {
    p.rate = p.hours > 0 ? p.calls / p.hours : 0;
    const interval counted = poisson_interval(uint64_t(std::llround(p.calls)));
    p.range = p.hours > 0 ? interval{counted.low / p.hours, counted.high / p.hours} : interval{};
}

}  // namespace

/* From midnight on, each period takes quarter hours until it holds enough
** calls; a last one short of them joins the one before. */
std::vector<period> pool_quarters(const quarter_counts& calls, const quarter_counts& hours) {
    std::vector<period> periods;
    period open;
    for (int q = 0; q < sim::quarters_per_day; q++) {
        open.count++;
        open.calls += calls[size_t(q)];
        open.hours += hours[size_t(q)];
        if (open.calls >= fewest_calls) {
            periods.push_back(open);
            // The next period starts right after q: counts of 12, 9 and 5 give one period of 21,
            // and the 5 starts another.
            open = period{q + 1, 0, 0, 0, 0, {}};
        }
    }
    if (open.count > 0) {
        if (periods.empty()) {
            periods.push_back(open);
        } else {
            period& last = periods.back();
            last.count += open.count;
            last.calls += open.calls;
            last.hours += open.hours;
        }
    }
    for (period& p : periods) close(p);
    return periods;
}

sim::day_rates rates_of(const std::vector<period>& periods) {
    sim::day_rates rates{};
    for (const period& p : periods)
        for (int q = p.first; q < p.first + p.count; q++) rates[size_t(q)] = p.rate;
    return rates;
}

}  // namespace fit
