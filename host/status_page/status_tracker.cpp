/*
 * Follows the board's events to keep the day's counts, the warned callers and the latest event
 * lines, and joins them with the lines' present state on request. note() updates the running state
 * and marks the list of delayed callers stale when an event may have changed it. snapshot() reads
 * that list again only when it is stale. Both roll the day first, so counts never carry over
 * midnight on a board without a daily call.
 */
#include "status_page/status_tracker.h"

#include <algorithm>

#include "common/transcript.h"
#include "status_page/kept_day.h"

namespace wgs::status {

namespace {

/* The module's warning and the notice of his bump, as it composes them. */
constexpr int warning_message = 35, bump_message = 36;
/* The status word of a caller inside a program. */
constexpr uint16_t in_program_status = 6;
constexpr size_t recent_kept = 15;

// True once however often the output uses the message, so one output adds at most one warning and
// one bump.
bool composed(const event& e, int number) {
    return std::any_of(e.messages.begin(), e.messages.end(), [&](const message_use& m) { return m.number == number; });
}

line_state state_of(const line_view& l) {
    switch (l.state) {
    case wgs::line_state::free: return line_state::free;
    case wgs::line_state::logging_on: return line_state::logging_on;
    case wgs::line_state::online: return l.status == in_program_status ? line_state::in_program : line_state::online;
    }
    return line_state::free;
}

}  // namespace

status_tracker::status_tracker(std::filesystem::path bumped_file, std::optional<int> daily_at, day_counts so_far)
    : daily_at_(daily_at), today_(so_far), bumped_(std::move(bumped_file)) {}

void status_tracker::set_guard(guard_settings g) {
    guard_ = std::move(g);
    delayed_stale_ = true;
}

/* A board with a daily call begins its day there (note()), where the module
** closes its day with the report; one without, at midnight. */
void status_tracker::roll_day(clock_seconds now) {
    if (daily_at_)
        return;
    const clock_seconds day = day_began(now, std::nullopt);
    // On the first call day_ is empty, so the counts handed to the constructor survive; only a
    // later change of day clears them.
    if (day_ && *day_ != day)
        today_ = {};
    day_ = day;
}

void status_tracker::note(const event& e) {
    roll_day(e.at);
    switch (e.type) {
    case event_type::logon:
        ++today_.logons;
        delayed_stale_ = true;  /* an allowed log-on deletes his record */
        break;
    case event_type::refused:
        // Refusals by the host itself go to already_online, all others to refusals.
        ++(e.by == "host" ? today_.already_online : today_.refusals);
        break;
    case event_type::output:
        if (composed(e, warning_message)) {
            ++today_.warnings;
            warned_.insert(e.user);
        }
        if (composed(e, bump_message)) {
            ++today_.bumps;
            delayed_stale_ = true;
        }
        break;
    case event_type::sysop:
        delayed_stale_ = true;  /* a lifted delay leaves the file */
        break;
    case event_type::daily:
        today_ = {};
        break;
    case event_type::hangup:
    case event_type::logoff:
    case event_type::lost:
        /* A warned caller who leaves is recorded as bumped. */
        warned_.erase(e.user);
        delayed_stale_ = true;
        break;
    default:
        break;
    }
    // Every event gets a line, counted above or not; the sixteenth pushes out the oldest.
    recent_.push_back({e.at, human_line(e)});
    if (recent_.size() > recent_kept)
        recent_.pop_front();
}

board_snapshot status_tracker::snapshot(clock_seconds now, const std::vector<line_view>& lines) {
    roll_day(now);
    board_snapshot s;
    s.now = now;
    s.today = today_;
    s.recent.assign(recent_.begin(), recent_.end());
    int busy = 0;
    for (const auto& l : lines) {
        line_row row;
        row.number = l.number;
        row.state = state_of(l);
        row.user = l.user_id;
        const bool on_line = l.state == wgs::line_state::online;
        if (on_line) {
            // Held at 0, so a log-on time ahead of now does not show as negative.
            row.online_seconds = std::max<clock_seconds>(0, now - l.logon_time);
            row.warned = warned_.count(l.user_id) > 0;
        }
        if (guard_) {
            row.guarded = guard_->guarded(l.number);
            if (on_line)
                row.category_key = guard_->category_of(l.keys);
            // A caller still logging on counts as busy: of three guarded lines, one on-line, one
            // logging on and one free, busy is 2.
            busy += row.guarded && l.state != wgs::line_state::free;
        }
        s.lines.push_back(std::move(row));
    }
    if (guard_) {
        s.guard = guard_state{guard_->first, guard_->last, guard_->threshold, busy, guard_->watching()};
        if (delayed_stale_) {
            delayed_ = bumped_.waiting(now, guard_->delay_seconds);
            delayed_stale_ = false;
        }
        // Between readings the clock alone ends a delay: one until 500 is gone at 500.
        std::erase_if(delayed_, [&](const delayed_caller& d) { return d.until <= now; });
        s.delayed = delayed_;
    }
    // The version is not set here; snapshot_publisher::publish() numbers the snapshot.
    return s;
}

}  // namespace wgs::status
