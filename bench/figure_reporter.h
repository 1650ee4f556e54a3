/*
** Collects each benchmark's least time per iteration instead of printing
** it, so that the table can set every figure beside the one it is judged
** against. The time is the CPU time of the process: on a shared machine
** the wall clock also counts the turns other programs take.
*/
#ifndef QUELLAN_BENCH_FIGURE_REPORTER_H
#define QUELLAN_BENCH_FIGURE_REPORTER_H

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qbench {

class figure_reporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;

    /* Nanoseconds per iteration; nothing when the benchmark was not run
    ** or failed. */
    std::optional<double> nanoseconds(const std::string& name) const;
    const std::vector<std::string>& failures() const { return failures_; }

private:
    std::map<std::string, double> figures_;
    std::vector<std::string> failures_;
};

}  // namespace qbench

#endif
