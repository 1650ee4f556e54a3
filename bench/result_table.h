/* The one table the benchmarks print: each figure beside what it is judged against. */
#ifndef QUELLAN_BENCH_RESULT_TABLE_H
#define QUELLAN_BENCH_RESULT_TABLE_H

#include <cstdio>
#include <optional>
#include <vector>

#include "bench/figure_reporter.h"
#include "bench/live_run.h"
#include "bench/simulate_run.h"
#include "bench/ssh_live_run.h"

namespace qbench {

/* False when a benchmark failed; a missed target is shown, not failed.
** `speed`, `fit` and `ssh` may be null: their rows are left out. */
bool print_table(const figure_reporter& figures, const std::vector<simulate_figures>& simulated,
                 const simulate_speed* speed, const fit_speed* fit, const std::vector<live_figures>& live,
                 const ssh_live_figures* ssh, FILE* out);

}  // namespace qbench

#endif
