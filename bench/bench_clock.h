/* The one moment every benchmark board runs at, and the bump it follows. */
#ifndef QUELLAN_BENCH_BENCH_CLOCK_H
#define QUELLAN_BENCH_BENCH_CLOCK_H

#include <cstdint>

#include "runtime/host_runtime.h"

namespace qbench {

/* 20:00:00, inside the shipped delay window (17:00 to 01:00). */
inline const wgs::civil_time board_moment{1997, 6, 14, 20, 0, 0};

/* Five minutes earlier: with the shipped delay period of 1800 seconds the
** caller bumped then is still delayed at board_moment. */
inline constexpr uint16_t bump_date = ((1997 - 1980) << 9) | (6 << 5) | 14;
inline constexpr uint16_t bump_time = (19 << 11) | (55 << 5);

}  // namespace qbench

#endif
