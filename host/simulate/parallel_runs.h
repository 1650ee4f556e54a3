/*
** Runs of a model, each in a process of its own and as many at once as
** there are cores to give them: the module keeps one global state, so one
** process holds one run. A run's tally comes back through a pipe.
*/
#ifndef QUELLAN_SIM_PARALLEL_RUNS_H
#define QUELLAN_SIM_PARALLEL_RUNS_H

#include <filesystem>
#include <vector>

#include "simulate/board_facts.h"
#include "simulate/run_tally.h"
#include "simulate/traffic_model.h"

namespace sim {

struct run_request {
    traffic_model model;
    board_facts board;     /* of that model */
};

struct parallel_settings {
    std::filesystem::path modules_dir;
    wgs::durability files = wgs::durability::throwaway;
    unsigned jobs = 1;     /* runs at once */
};

/* The cores this process may run on. */
unsigned usable_cores();

/* Every run with the module, on a temporary data folder of its own; the
** tallies in the order asked. Throws wgs::bad_input when a run met bad
** input, as that run would have alone; the other runs are stopped. */
std::vector<run_tally> run_in_parallel(const std::vector<run_request>& runs, const parallel_settings& s);

}  // namespace sim

#endif
