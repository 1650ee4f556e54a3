/*
** A sweep of module options, and the search for the reserve that meets a
** group's target, run on the model's callers with the module. The figures
** only: printing them is sweep_text's.
*/
#ifndef QUELLAN_SIM_SWEEP_RUNS_H
#define QUELLAN_SIM_SWEEP_RUNS_H

#include <vector>

#include "simulate/parallel_runs.h"
#include "simulate/sweep.h"
#include "simulate/sweep_arguments.h"
#include "simulate/traffic_model.h"

namespace sim {

/* One run per value, or per pair of values of a grid. Throws
** wgs::bad_input for a value the option file or the host refuses. */
sweep_result run_sweep(const traffic_model& m, const std::vector<option_range>& ranges, const parallel_settings& s);

/* Reserves from 0 up, a batch of s.jobs at a time, until one meets the
** target or the guarded lines run out. */
target_result find_reserve(const traffic_model& m, const blocked_target& t, const parallel_settings& s);

}  // namespace sim

#endif
