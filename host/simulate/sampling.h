/*
** Seeded random draws. Each stream is a std::mt19937_64 seeded through
** std::seed_seq, both fixed by the standard, and the draws below are
** written out rather than taken from <random>'s distributions, whose
** algorithms differ between libraries: a model and a seed give the same
** run everywhere.
*/
#ifndef QUELLAN_SIM_SAMPLING_H
#define QUELLAN_SIM_SAMPLING_H

#include <array>
#include <cstdint>
#include <random>

#include "simulate/traffic_model.h"

namespace sim {

class random_stream {
public:
    /* Streams of one seed with different numbers are independent. */
    random_stream(uint64_t seed, uint64_t stream);

    double uniform();                 /* [0, 1) */
    double exponential(double mean);
    double normal();                  /* mean 0, sd 1 */
    uint64_t below(uint64_t n);       /* 0 .. n-1, n > 0 */

private:
    std::mt19937_64 engine_;
};

/* Seconds, never negative. */
double draw(random_stream& r, const duration_law& law);

/* A group's rates on each day of a run's week, from its first day. */
using week_rates = std::array<const day_rates*, 7>;
week_rates week_of(const user_group& g, wgs::clock_seconds start);

/* The first call of a Poisson stream whose rate is constant through each
** quarter hour of each day of the week, at or after `from`; times are
** microseconds from midnight of the first day. INT64_MAX when there is
** none before `until`. */
int64_t next_arrival(random_stream& r, const week_rates& week, int64_t from, int64_t until);

inline constexpr int64_t us_per_second = 1000000;
inline constexpr int64_t us_per_hour = 3600 * us_per_second;
inline constexpr int64_t us_per_quarter = us_per_hour / 4;
inline constexpr int64_t us_per_day = 24 * us_per_hour;

}  // namespace sim

#endif
