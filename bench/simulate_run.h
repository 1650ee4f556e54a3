/*
** wgserver simulate of the shipped 64-line model, run as its own process
** so that its wall time and peak memory are its own and nothing else's.
*/
#ifndef QUELLAN_BENCH_SIMULATE_RUN_H
#define QUELLAN_BENCH_SIMULATE_RUN_H

#include <string>

namespace qbench {

struct simulate_figures {
    int days = 0;
    bool ran = false;
    std::string why_not;       /* when it did not run to its end */
    double wall_seconds = 0;
    double cpu_seconds = 0;    /* user and system: what waiting on the disk is not */
    double peak_mib = 0;       /* the largest resident set the process had */
};

/* What is asked for, with what is there to run it. */
simulate_figures run_simulate(int days);

}  // namespace qbench

#endif
