/*
** A traffic model: who calls a board, how often through the day, and for
** how long, and which board and settings take the calls. Read from a small
** TOML file; every fault is one bad_input naming the file, the line and
** what was expected.
*/
#ifndef QUELLAN_SIM_TRAFFIC_MODEL_H
#define QUELLAN_SIM_TRAFFIC_MODEL_H

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "runtime/host_runtime.h"

namespace sim {

/* A length of time drawn at random, in seconds. */
struct duration_law {
    enum kind_t { fixed, exponential, lognormal } kind = fixed;
    double mean = 0;
    double sd = 0;     /* lognormal only */
};

/* What a bumped or refused caller does: tries again with this chance,
** after a wait drawn from `after`. */
struct callback_rule {
    double chance = 0;
    duration_law after;
};

/* Calls per hour through each quarter hour of the day, from 00:00. */
inline constexpr int quarters_per_day = 96;
using day_rates = std::array<double, quarters_per_day>;

struct user_group {
    std::string name;                  /* user-IDs are NAME-1, NAME-2, ... */
    std::vector<std::string> keys;
    int accounts = 0;
    bool uncounted = false;            /* account flag bit 0 */
    day_rates calls_per_hour{};        /* the group's calls, by quarter hour of day */
    /* Saturdays' and Sundays' instead, where they differ from the week's. */
    std::optional<day_rates> weekend_calls_per_hour;
    duration_law call_length;
    callback_rule callback;
};

struct traffic_model {
    std::string label;                 /* the file, as messages name it */
    uint64_t seed = 0;
    int days = 0;
    wgs::clock_seconds start = 0;      /* midnight of the first day */
    std::vector<uint16_t> channels;    /* channel numbers by index */
    std::optional<std::filesystem::path> option_file;
    std::vector<wgs::option_override> option_overrides;  /* sources "model.toml:LINE" */
    std::optional<int> daily_at;       /* seconds after midnight */
    std::vector<user_group> groups;
};

inline constexpr int most_days = 3660;
inline constexpr int64_t most_seed = INT64_MAX;
inline constexpr int most_accounts = 100000;   /* all groups together */

/* Both throw wgs::bad_input. Relative paths in the model are taken from
** the model file's folder, or from `folder`. */
traffic_model read_traffic_model(const std::filesystem::path& file);
traffic_model traffic_model_of(const toml::table& top, const std::string& label, const std::filesystem::path& folder);

/* The user-ID of account `n` (from 0) of a group. */
std::string user_id_of(const user_group& g, int n);

/* Whether the board's date at `t` is a Saturday or a Sunday. */
bool weekend_day(wgs::clock_seconds t);

/* The group's rates on the board's date at `t`. */
const day_rates& rates_on(const user_group& g, wgs::clock_seconds t);

}  // namespace sim

#endif
