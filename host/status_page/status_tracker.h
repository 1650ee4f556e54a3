/*
** The host thread's side of the status page: it follows the transcript's
** events and, asked for a snapshot, puts them together with the lines as
** the board has them now. Only the host thread calls it.
*/
#ifndef WGS_STATUS_TRACKER_H
#define WGS_STATUS_TRACKER_H

#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "runtime/host_runtime.h"
#include "status_page/board_snapshot.h"
#include "status_page/bumped_callers.h"
#include "status_page/guard_settings.h"

namespace wgs::status {

class status_tracker {
public:
    /* `bumped_file`: the module's bumped-user file in the data directory.
    ** The day's counts start at `so_far` and begin again at each daily call
    ** of a board called at `daily_at`, or at midnight on a board without. */
    explicit status_tracker(std::filesystem::path bumped_file, std::optional<int> daily_at = std::nullopt,
                            day_counts so_far = {});

    /* Once the module is loaded: its guard, as it read its options. */
    void set_guard(guard_settings g);

    void note(const event& e);

    /* `lines`: the board as host_board_view() has it now. */
    board_snapshot snapshot(clock_seconds now, const std::vector<line_view>& lines);
    /* The day's counts as the last event left them. */
    const day_counts& today() const { return today_; }

private:
    void roll_day(clock_seconds now);

    std::optional<guard_settings> guard_;
    std::optional<int> daily_at_;
    std::optional<clock_seconds> day_;   /* when today began, on a board without a daily call */
    day_counts today_;
    std::set<std::string> warned_;       /* user-IDs warned and not yet gone */
    std::deque<recent_event> recent_;
    bumped_callers bumped_;
    std::vector<delayed_caller> delayed_;
    bool delayed_stale_ = true;          /* the file may have changed since it was read */
};

}  // namespace wgs::status

#endif
