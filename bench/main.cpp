/*
** quellan_bench: every benchmark, then the simulator's runs, then one
** table. Google Benchmark's own flags work (--benchmark_filter); the table
** shows what was run. --no-simulate leaves the simulator's rows out,
** --no-live the live host's.
*/
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

#include "bench/bench_rows.h"
#include "bench/figure_reporter.h"
#include "bench/live_run.h"
#include "bench/result_table.h"
#include "bench/simulate_run.h"
#include "bench/ssh_live_run.h"

namespace {

const std::vector<int> simulated_days{30, 365};
// The table compares the first size with the last for CPU growth, so keep them ascending. 256 also
// equals ssh_busy_lines, which lets the SSH memory row find a telnet run to stand beside.
const std::vector<int> live_busy_lines{256, 1024};
const int ssh_busy_lines = 256;
const int busy_calls = 2000;
const int speed_days = 30;
const int fit_days = 365;   /* a year of the board's history */

/* Takes our one flag out of argv before the library sees it. */
bool take_flag(int& argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; i++)
        if (std::strcmp(argv[i], flag) == 0) {
            // Shifts the later arguments down by one, the closing null pointer included, so argv
            // still ends in null at the new argc.
            for (int j = i; j < argc; j++)
                argv[j] = argv[j + 1];
            argc--;
            return true;
        }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // Both flags must be gone before Initialize and the check after it, which would reject
        // them as unknown and end with 2. Just the first occurrence is removed, so a flag given
        // twice is still rejected.
        const bool simulate = !take_flag(argc, argv, "--no-simulate");
        const bool live = !take_flag(argc, argv, "--no-live");
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            return 2;
        // Benchmarks must be registered before RunSpecifiedBenchmarks, which runs those known by
        // then.
        qbench::register_delay_check(qbench::record_counts);
        qbench::register_poll(qbench::busy_channel_counts);
        qbench::register_count_event();
        qbench::register_key_test();
        qbench::figure_reporter figures;
        benchmark::RunSpecifiedBenchmarks(&figures);
        benchmark::Shutdown();
        std::vector<qbench::simulate_figures> simulated;
        // Left empty under --no-simulate; print_table then gets null pointers and omits those
        // rows.
        std::optional<qbench::simulate_speed> speed;
        std::optional<qbench::fit_speed> fit;
        if (simulate) {
            for (int days : simulated_days) {
                std::fprintf(stderr, "bench: simulating %d days\n", days);
                simulated.push_back(qbench::run_simulate(days, qbench::data_place::disk));
            }
            std::fprintf(stderr, "bench: simulating %d days six ways\n", speed_days);
            speed = qbench::measure_simulate_speed(speed_days);
            std::fprintf(stderr, "bench: recording %d simulated days and fitting them\n", fit_days);
            fit = qbench::measure_fit_speed(fit_days);
        }
        std::vector<qbench::live_figures> live_host;
        if (live)
            for (int lines : live_busy_lines) {
                std::fprintf(stderr, "bench: the live host with %d lines busy\n", lines);
                // The busy calls are made at the largest size alone; other sizes pass 0, and their
                // tables show no busy-call row. A run that fails comes back with its reason, so
                // the next size is still tried.
                live_host.push_back(qbench::run_live(lines, lines == live_busy_lines.back() ? busy_calls : 0));
            }
        std::optional<qbench::ssh_live_figures> ssh_host;
        if (live) {
            std::fprintf(stderr, "bench: the live host with %d SSH lines busy\n", ssh_busy_lines);
            ssh_host = qbench::run_ssh_live(ssh_busy_lines);
        }
        // The exit code is 1 if a benchmark failed; a missed target shows in the table but does
        // not change it.
        return qbench::print_table(figures, simulated, speed ? &*speed : nullptr, fit ? &*fit : nullptr, live_host,
                                   ssh_host ? &*ssh_host : nullptr, stdout) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench: %s\n", e.what());
        return 1;
    }
}
