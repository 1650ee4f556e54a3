/*
 * Runs wgserver commands as child processes and turns what the kernel reports about each into
 * figures. run_simulate builds the argument list and run_timed forks, execs and waits, so a run's
 * time and peak memory are measured apart from the bench itself. measure_fit_speed and
 * measure_simulate_speed chain such runs strictly one after another. A run that fails is reported
 * through why_not, with ran left false, rather than by an exception.
 */
#include "bench/simulate_run.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_board.h"

namespace qbench {

namespace {

/* Built without the simulator (an older tree): the row says so. */
#if defined(QUELLAN_WGSERVER) && defined(QUELLAN_SIMULATED_MODEL)
const char* const wgserver = QUELLAN_WGSERVER;
const char* const model = QUELLAN_SIMULATED_MODEL;
#else
const char* const wgserver = "";
const char* const model = "";
#endif

// Whole seconds plus microseconds as a fraction: 2 s and 500000 us give 2.5.
double seconds_of(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

/* Its summary goes nowhere: only its cost is wanted here. Without TMPDIR
** its temporary folders are on the memory file system. */
[[noreturn]] void become_simulator(const std::vector<std::string>& args, data_place where) {
    if (where == data_place::memory)
        unsetenv("TMPDIR");
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
    }
    // execv wants mutable pointers but does not write through them. They point into args, which
    // lives until the new program replaces this process.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent, which would otherwise run or be flushed twice; the parent then reports "exit
    // status 127".
    _exit(127);
}

/* A wgserver command's cost, as a process of its own. */
simulate_figures run_timed(const std::vector<std::string>& args, data_place where, int days) {
    simulate_figures f;
    f.days = days;
    // Started before the fork, so the wall time includes creating the process and loading the
    // program.
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        f.why_not = "cannot start a process";
        return f;
    }
    if (child == 0)
        become_simulator(args, where);
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, where RUSAGE_CHILDREN would mix in every child
    // waited for earlier.
    if (wait4(child, &status, 0, &usage) != child) {
        f.why_not = "lost the simulator process";
        return f;
    }
    f.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    f.system_seconds = seconds_of(usage.ru_stime);
    f.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;   /* KiB on Linux */
    // The figures above are already filled in, so a failed run keeps its times. WEXITSTATUS means
    // something only after WIFEXITED, hence the split.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        f.why_not = WIFEXITED(status) ? fmt::format("exit status {}", WEXITSTATUS(status))
                                      : fmt::format("killed by signal {}", WTERMSIG(status));
        return f;
    }
    f.ran = true;
    return f;
}

}  // namespace

simulate_figures run_simulate(int days, data_place where, const std::vector<std::string>& more) {
    std::error_code ec;
    if (!std::filesystem::exists(wgserver, ec) || !std::filesystem::exists(model, ec)) {
        simulate_figures f;
        f.days = days;
        f.why_not = "no wgserver simulate or no 64-line model in this tree";
        return f;
    }
    std::vector<std::string> args{wgserver, "simulate", model, "--days", std::to_string(days)};
    // Only disk names a folder; for memory the choice is made in the child, which drops TMPDIR.
    if (where == data_place::disk)
        args.insert(args.end(), {"--data", fresh_data_dir(fmt::format("simulate-{}", days)).string()});
    args.insert(args.end(), more.begin(), more.end());
    return run_timed(args, where, days);
}

// The fit reads the recording the first run writes, so the order is fixed. If recording fails, the
// fit is not started and its why_not carries the recording's reason.
fit_speed measure_fit_speed(int days) {
    fit_speed s;
    const auto folder = fresh_data_dir("fit-history");
    const std::string recording = (folder / "history.scn").string();
    s.record = run_simulate(days, data_place::memory, {"--record", recording});
    if (!s.record.ran) {
        s.fit.why_not = "no history to fit: " + s.record.why_not;
        return s;
    }
    s.fit = run_timed({wgserver, "model", "fit", recording, "--out", (folder / "fitted.toml").string()},
                      data_place::memory, days);
    return s;
}

simulate_speed measure_simulate_speed(int days) {
    simulate_speed s;
    double load[1] = {0};
    // getloadavg returns how many averages it filled in; on failure the field stays 0.
    if (getloadavg(load, 1) == 1) s.load_before_runs = load[0];
    s.memory = run_simulate(days, data_place::memory);
    s.disk = run_simulate(days, data_place::disk);
    s.durable_memory = run_simulate(days, data_place::memory, {"--durable"});
    s.durable_disk = run_simulate(days, data_place::disk, {"--durable"});
    // Read again because the four runs above have had time to change the average.
    if (getloadavg(load, 1) == 1) s.load_before_sweep = load[0];
    // With sweep_values at 7 the argument reads "15=1..7".
    s.sweep = run_simulate(days, data_place::memory, {"--sweep", fmt::format("15=1..{}", s.sweep_values)});
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the cores in this process's affinity mask, not those in the machine: pinned to 2 of 8
    // it gives 2. 0 means the mask could not be read.
    s.cores = sched_getaffinity(0, sizeof set, &set) == 0 ? unsigned(CPU_COUNT(&set)) : 0;
    return s;
}

}  // namespace qbench
