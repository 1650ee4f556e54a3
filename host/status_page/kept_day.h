/*
** The day's counts of the status page, kept in the data directory so that a
** board restarted on the same day counts on from where it stopped. A day
** is the board's: it begins at the daily call, or at midnight on a board
** that has none.
*/
#ifndef WGS_KEPT_DAY_H
#define WGS_KEPT_DAY_H

#include <filesystem>
#include <optional>
#include <string>

#include "runtime/host_runtime.h"
#include "status_page/board_snapshot.h"

namespace wgs::status {

/* In the data directory. */
inline constexpr const char* kept_day_file = "day-counts.json";

struct kept_day {
    day_counts counts;
    clock_seconds as_of = 0;      /* the board's clock when they were counted */
    bool operator==(const kept_day&) const = default;
};

std::string kept_day_text(const kept_day& day);

/* None when the file is missing; bad_input naming it when it holds
** anything but what kept_day_text() writes. */
std::optional<kept_day> read_kept_day(const std::filesystem::path& file);

/* When the board's day that holds `t` began: the last daily call at or
** before it, or midnight without one. */
clock_seconds day_began(clock_seconds t, std::optional<int> daily_at);

/* What a board starting at `now` counts on from: the kept counts when they
** are of today, none when a daily call came between. */
day_counts counts_to_go_on_from(const std::optional<kept_day>& kept, clock_seconds now, std::optional<int> daily_at);

}  // namespace wgs::status

#endif
