/*
 * Keeps one figure for each benchmark as the library reports its runs. A failed run leaves a
 * message, the aggregate of least time leaves its CPU time in nanoseconds, and other runs are
 * passed over. Both are filed under the benchmark's name, by which nanoseconds finds the figure
 * afterwards.
 */
#include "bench/figure_reporter.h"

#include <algorithm>
#include <cstdio>

#include "bench/bench_rows.h"

namespace qbench {

namespace {

double to_nanoseconds(double value, benchmark::TimeUnit unit) {
    switch (unit) {
    case benchmark::kNanosecond: return value;
    case benchmark::kMicrosecond: return value * 1e3;
    case benchmark::kMillisecond: return value * 1e6;
    case benchmark::kSecond: return value * 1e9;
    }
    return value;
}

}  // namespace

/* Progress goes to standard error: a run at 10^6 records takes a while the
** first time, while it builds its file. */
bool figure_reporter::ReportContext(const Context&) { return true; }

void figure_reporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        // The bare registered name, without the suffixes for minimum time and repetitions that the
        // library adds to the full one, so it equals what row_name built.
        const std::string& name = run.run_name.function_name;
        if (run.error_occurred) {
            const std::string failure = name + ": " + run.error_message;
            if (std::find(failures_.begin(), failures_.end(), failure) == failures_.end())
                failures_.push_back(failure);   /* once, not once a repetition */
            continue;
        }
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name == least_of_repetitions) {
            // The adjusted time is per iteration in the run's own unit: 1.5 in microseconds is
            // stored as 1500.
            figures_[name] = to_nanoseconds(run.GetAdjustedCPUTime(), run.time_unit);
            std::fprintf(stderr, "bench: %s done\n", name.c_str());
        }
    }
}

std::optional<double> figure_reporter::nanoseconds(const std::string& name) const {
    const auto it = figures_.find(name);
    if (it == figures_.end())
        return std::nullopt;
    return it->second;
}

}  // namespace qbench
