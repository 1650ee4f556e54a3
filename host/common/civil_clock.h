/*
** Civil dates and times of the virtual clock, without a time zone.
**
** The scenario reader needs them before any runtime exists, so they are
** kept here on the standard calendar rather than borrowed from the runtime.
*/
#ifndef WGSERVER_CIVIL_CLOCK_H
#define WGSERVER_CIVIL_CLOCK_H

#include <optional>

#include "runtime/host_runtime.h"

namespace wgs {

/* The host's packed dates cover the years 1980..2107. */
inline constexpr int first_year = 1980;
inline constexpr int last_year = 2107;

/* The clock reading of a civil time, or nothing when the date is not a real
** one, the time of day is out of range or the year is outside the span. */
std::optional<clock_seconds> clock_of(const civil_time& c);

civil_time civil_of(clock_seconds t);

/* The first and the last second the host's dates can name. */
clock_seconds earliest_clock();
clock_seconds latest_clock();

/* The wall clock as the sysop reads it, in local time, to the second. */
clock_seconds local_now();

}  // namespace wgs

#endif
