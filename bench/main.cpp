/*
** quellan_bench: every benchmark, then one table. Google Benchmark's own
** flags work (--benchmark_filter, --benchmark_min_time); the table shows
** what was run.
*/
#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>

#include "bench/bench_rows.h"
#include "bench/figure_reporter.h"
#include "bench/result_table.h"

int main(int argc, char** argv) {
    try {
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            return 2;
        qbench::register_delay_check(qbench::record_counts);
        qbench::register_poll(qbench::busy_channel_counts);
        qbench::register_count_event();
        qbench::figure_reporter figures;
        benchmark::RunSpecifiedBenchmarks(&figures);
        benchmark::Shutdown();
        return qbench::print_table(figures, stdout) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench: %s\n", e.what());
        return 1;
    }
}
