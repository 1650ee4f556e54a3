#include "simulate/sampling.h"

#include <cmath>
#include <numbers>

namespace sim {

random_stream::random_stream(uint64_t seed, uint64_t stream) {
    std::seed_seq seq{uint32_t(seed), uint32_t(seed >> 32), uint32_t(stream), uint32_t(stream >> 32)};
    engine_.seed(seq);
}

/* The top 53 bits, so every value is exact in a double. */
double random_stream::uniform() { return double(engine_() >> 11) * 0x1.0p-53; }

double random_stream::exponential(double mean) { return -mean * std::log1p(-uniform()); }

/* Box-Muller; the second value of the pair is let go, so each normal costs
** the same two draws. */
double random_stream::normal() {
    const double u = 1.0 - uniform();   /* (0, 1]: the log stays finite */
    const double v = uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * v);
}

/* Rejection keeps every value equally likely whatever n divides into. */
uint64_t random_stream::below(uint64_t n) {
    const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    uint64_t x;
    do x = engine_();
    while (x >= limit);
    return x % n;
}

double draw(random_stream& r, const duration_law& law) {
    switch (law.kind) {
    case duration_law::exponential:
        return r.exponential(law.mean);
    case duration_law::lognormal: {
        const double s2 = std::log1p((law.sd * law.sd) / (law.mean * law.mean));
        return std::exp(std::log(law.mean) - s2 / 2 + std::sqrt(s2) * r.normal());
    }
    case duration_law::fixed:
        break;
    }
    return law.mean;
}

week_rates week_of(const user_group& g, wgs::clock_seconds start) {
    week_rates week;
    for (size_t d = 0; d < week.size(); d++) week[d] = &rates_on(g, start + wgs::clock_seconds(d) * 86400);
    return week;
}

/* Piece by piece: within a piece the stream is Poisson at its rate, and
** having no call before the piece ends says nothing of the next, so the
** search starts afresh at the boundary. A piece ends at the hour, or at the
** quarter hour where the rate changes: a model of hourly rates draws as it
** always has. It stops at `until`, however rare the calls: a rate of 1e-300
** would otherwise search for ages. */
int64_t next_arrival(random_stream& r, const week_rates& week, int64_t from, int64_t until) {
    auto rate_at = [&](int64_t t) {
        return (*week[size_t(t / us_per_day % 7)])[size_t((t / us_per_quarter) % quarters_per_day)];
    };
    for (int64_t t = from; t < until;) {
        const double rate = rate_at(t);
        const int64_t hour_end = (t / us_per_hour + 1) * us_per_hour;
        int64_t end = (t / us_per_quarter + 1) * us_per_quarter;
        while (end < hour_end && rate_at(end) == rate) end += us_per_quarter;
        if (rate > 0) {
            const double gap = r.exponential(double(us_per_hour) / rate);
            if (gap < double(end - t)) return t + int64_t(gap);
        }
        t = end;
    }
    return INT64_MAX;
}

}  // namespace sim
