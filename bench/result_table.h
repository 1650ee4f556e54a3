/* The one table the benchmarks print: each figure beside what it is judged against. */
#ifndef QUELLAN_BENCH_RESULT_TABLE_H
#define QUELLAN_BENCH_RESULT_TABLE_H

#include <cstdio>

#include "bench/figure_reporter.h"

namespace qbench {

/* False when a benchmark failed; a missed target is shown, not failed. */
bool print_table(const figure_reporter& figures, FILE* out);

}  // namespace qbench

#endif
