/*
** The words of --sweep and --target-blocked, read into what they ask for.
** A fault is one bad_input in the form "--FLAG: expected ..., found ...".
*/
#ifndef QUELLAN_SIM_SWEEP_ARGUMENTS_H
#define QUELLAN_SIM_SWEEP_ARGUMENTS_H

#include <string>
#include <string_view>
#include <vector>

#include "simulate/sweep.h"
#include "simulate/traffic_model.h"

namespace sim {

inline constexpr size_t most_sweep_runs = 1000;

/* OPTION=A..B or OPTION=A..B:STEP. */
option_range read_option_range(std::string_view text);

/* One or two ranges of different options, at most most_sweep_runs runs in all. */
std::vector<option_range> read_sweep(const std::vector<std::string>& texts);

struct blocked_target {
    size_t group = 0;      /* of the model */
    double percent = 0;    /* 0..100 */
};

/* GROUP=PERCENT, the group one of the model's, the percent 0 to 100 with
** or without a '%'. */
blocked_target read_blocked_target(std::string_view text, const traffic_model& m);

}  // namespace sim

#endif
