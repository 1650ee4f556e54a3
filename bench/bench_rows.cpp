/*
 * Builds the names that benchmarks are registered and reported under, and gives them their common
 * timing settings.
 */
#include "bench/bench_rows.h"

#include <algorithm>

#include <fmt/format.h>

namespace qbench {

std::string row_name(const char* kind, const char* caller, size_t records) {
    return fmt::format("{}/{}/{}", kind, caller, records);
}

std::string row_name(const char* kind, int channels) { return fmt::format("{}/{}", kind, channels); }

// Only aggregates are reported, so the reporter gets the least value beside the library's own
// statistics and must pick it by name.
void measured(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kNanosecond)
        ->MinTime(0.2)
        ->Repetitions(repetitions)
        ->ComputeStatistics(least_of_repetitions,
                            [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ReportAggregatesOnly(true);
}

}  // namespace qbench
