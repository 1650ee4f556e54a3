/*
** wgserver simulate of the shipped 64-line model, run as its own process
** so that its wall time and peak memory are its own and nothing else's.
*/
#ifndef QUELLAN_BENCH_SIMULATE_RUN_H
#define QUELLAN_BENCH_SIMULATE_RUN_H

#include <string>
#include <vector>

namespace qbench {

struct simulate_figures {
    int days = 0;
    bool ran = false;
    std::string why_not;       /* when it did not run to its end */
    double wall_seconds = 0;
    double cpu_seconds = 0;    /* user and system: what waiting on the disk is not */
    double system_seconds = 0; /* of which in the kernel */
    double peak_mib = 0;       /* the largest resident set the process had */
};

/* Where the run's files go: the simulator's default temporary folder on a
** memory file system, or --data in the bench cache, on the build's disk. */
enum class data_place { memory, disk };

/* What is asked for, with what is there to run it; `more` words after the
** model's. */
simulate_figures run_simulate(int days, data_place where, const std::vector<std::string>& more = {});

/* The runs that show what the simulator's own files spare, side by side in
** one bench run: memory against disk, throwaway against durable, and a
** sweep of seven values against one. */
struct simulate_speed {
    simulate_figures memory, disk, durable_memory, durable_disk, sweep;
    int sweep_values = 7;
    unsigned cores = 0;        /* this process may use */
    /* One-minute load averages: how many cores others kept busy. A run that
    ** waits for a core takes longer than its CPU time. */
    double load_before_runs = 0, load_before_sweep = 0;
};

simulate_speed measure_simulate_speed(int days);

/* The board's history made (simulate --record of the 64-line model) and
** fitted (model fit of that recording), one after the other in this run. */
struct fit_speed {
    simulate_figures record, fit;
};

fit_speed measure_fit_speed(int days);

}  // namespace qbench

#endif
