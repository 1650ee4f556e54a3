/*
** The board's clock under the live host: from a start reading, at `rate`
** board seconds per wall second, in whole seconds. Wall time is read from
** the steady clock, so a change of the system's time cannot move it back.
*/
#ifndef WGSERVER_BOARD_CLOCK_H
#define WGSERVER_BOARD_CLOCK_H

#include <chrono>

#include "runtime/host_runtime.h"

namespace wgs {

class board_clock {
public:
    using wall = std::chrono::steady_clock;

    board_clock(clock_seconds start, int rate) : start_(start), rate_(rate), wall_start_(wall::now()) {}

    clock_seconds now() const { return at(wall::now()); }
    clock_seconds at(wall::time_point t) const {
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(t - wall_start_).count();
        return start_ + elapsed * rate_ / 1'000'000;
    }
    /* The wall time at which the board's clock reads `t`. */
    wall::time_point when(clock_seconds t) const {
        const auto micros = ((t - start_) * 1'000'000 + rate_ - 1) / rate_;
        return wall_start_ + std::chrono::microseconds(micros);
    }
    int rate() const { return rate_; }

private:
    clock_seconds start_;
    int rate_;
    wall::time_point wall_start_;
};

}  // namespace wgs

#endif
