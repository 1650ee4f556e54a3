/*
** What one simulated run counted: per group of callers and time slot, and
** for the board as a whole. Fixed in size whatever the length of the run.
*/
#ifndef QUELLAN_SIM_RUN_TALLY_H
#define QUELLAN_SIM_RUN_TALLY_H

#include <array>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <vector>

#include "simulate/time_slots.h"

namespace sim {

enum measure { calls, blocked, logons, warnings, bumps, refused, measure_count };

inline constexpr std::array<std::string_view, measure_count> measure_names = {
    "calls", "blocked", "log-ons", "warnings", "bumps", "refused"};

using slot_counts = std::array<uint64_t, slot_count>;

/* The day in quarter hours, for the busy lines by time of day. */
inline constexpr int day_parts = 96;
inline constexpr int day_part_minutes = 24 * 60 / day_parts;

struct group_tally {
    std::array<slot_counts, measure_count> by_slot{};
    uint64_t unplaced = 0;       /* calls due while every account of the group was on */
    uint64_t returned = 0;       /* bumped callers who called back and got on */
    int64_t longest_wait = -1;   /* seconds from a bump to that caller's next log-on */

    uint64_t total(measure m) const {
        return std::accumulate(by_slot[m].begin(), by_slot[m].end(), uint64_t(0));
    }
};

struct run_tally {
    bool with_module = true;
    std::vector<group_tally> groups;
    std::array<int64_t, slot_count> slot_us{};          /* simulated time in each slot */
    std::array<int64_t, slot_count> at_threshold_us{};  /* of which at the busy threshold */
    std::array<int64_t, day_parts> busy_us{};           /* busy lines times time, by part of the day */
    std::array<int64_t, day_parts> busy_guarded_us{};   /* the same for the guarded lines */
};

}  // namespace sim

#endif
