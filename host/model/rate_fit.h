/*
** A group's calls per hour through the day, from its counts per quarter
** hour: quarter hours with too few calls are pooled with their neighbours,
** and each pooled period's rate is given with its 95% interval.
*/
#ifndef QUELLAN_FIT_RATE_FIT_H
#define QUELLAN_FIT_RATE_FIT_H

#include <array>
#include <vector>

#include "model/statistics.h"
#include "simulate/traffic_model.h"

namespace fit {

/* A period of the day whose quarter hours share one rate. */
struct period {
    int first = 0, count = 0;        /* quarter hours from 00:00 */
    double calls = 0;
    double hours = 0;                /* of history it covers */
    double rate = 0;                 /* calls per hour */
    interval range;                  /* of the rate, 95% */
};

/* A period holds at least this many calls, unless the day holds fewer. */
inline constexpr double fewest_calls = 20;

using quarter_counts = std::array<double, sim::quarters_per_day>;

/* `calls` per quarter hour over `hours` of history per quarter hour. */
std::vector<period> pool_quarters(const quarter_counts& calls, const quarter_counts& hours);

/* The rate of each quarter hour. */
sim::day_rates rates_of(const std::vector<period>& periods);

}  // namespace fit

#endif
