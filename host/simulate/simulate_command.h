/*
** `wgserver simulate`: reads a traffic model, runs it on the host with the
** module (and, when asked, once more without it) and prints the summary;
** or runs it once per value of a sweep, or in search of a reserve.
*/
#ifndef QUELLAN_SIM_SIMULATE_COMMAND_H
#define QUELLAN_SIM_SIMULATE_COMMAND_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sim {

inline constexpr int most_jobs = 1024;

struct simulate_options {
    std::filesystem::path model_file;
    std::optional<int> days;                        /* 1..most_days, instead of the model's */
    std::optional<uint64_t> seed;                   /* 0..INT64_MAX, instead of the model's */
    bool also_without_module = false;
    std::optional<std::filesystem::path> transcript;  /* of the run with the module */
    std::optional<std::filesystem::path> record;      /* that run's callers, as a scenario `run` replays */
    std::optional<std::filesystem::path> data_dir;    /* kept; else a temporary one */
    std::optional<std::filesystem::path> html;        /* a page of the summary, with charts */
    std::filesystem::path modules_dir;
    bool durable = false;                           /* the files kept as a live board keeps them */
    std::vector<std::string> sweeps;                /* OPTION=A..B[:STEP], one or two */
    std::optional<std::string> target_blocked;      /* GROUP=PERCENT */
    std::optional<int> jobs;                        /* runs at once, 1..most_jobs; else every usable core */
};

/* Throws wgs::bad_input for a bad model, option file, folder or file. */
void run_simulate(const simulate_options& o, std::FILE* out);

}  // namespace sim

#endif
