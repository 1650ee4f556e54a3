/*
 * Converts between civil dates and seconds since 1970 on the standard calendar, with no time zone.
 * clock_of checks each field before it computes, and the year limits and the local reading are
 * built on it. civil_of goes the other way and checks no range.
 */
#include "common/civil_clock.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace wgs {

namespace chr = std::chrono;

std::optional<clock_seconds> clock_of(const civil_time& c) {
    /* month and day narrow to a byte inside std::chrono: range first */
    if (c.year < first_year || c.year > last_year || c.month < 1 || c.month > 12 || c.day < 1 ||
        c.day > 31)
        return std::nullopt;
    const chr::year_month_day date{chr::year{c.year}, chr::month(unsigned(c.month)),
                                   chr::day(unsigned(c.day))};
    // Refuses days the month lacks, such as 30 February, which the range test lets through.
    if (!date.ok())
        return std::nullopt;
    if (c.hour < 0 || c.hour > 23 || c.minute < 0 || c.minute > 59 || c.second < 0 || c.second > 59)
        return std::nullopt;
    const auto days = chr::sys_days{date}.time_since_epoch().count();
    // The day count is converted before it is multiplied: 2107 lies some 50,000 days after 1970,
    // and 50,000 * 86400 is more than a 32-bit int holds.
    return clock_seconds{days} * 86400 + c.hour * 3600 + c.minute * 60 + c.second;
}

civil_time civil_of(clock_seconds t) {
    // floor rounds to the earlier day, so -1 gives 1969-12-31 23:59:59.
    const auto day_start = chr::floor<chr::days>(chr::sys_seconds{chr::seconds{t}});
    const chr::year_month_day date{day_start};
    const chr::hh_mm_ss clock{chr::sys_seconds{chr::seconds{t}} - day_start};
    return civil_time{int(date.year()), int(unsigned(date.month())), int(unsigned(date.day())),
                      int(clock.hours().count()), int(clock.minutes().count()),
                      int(clock.seconds().count())};
}

clock_seconds earliest_clock() {
    return *clock_of({first_year, 1, 1, 0, 0, 0});
}

clock_seconds latest_clock() {
    return *clock_of({last_year, 12, 31, 23, 59, 59});
}

/* The virtual clock has no zone: the local reading is taken as it stands. */
clock_seconds local_now() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&t, &tm);
    // A leap second reads 60, which clock_of would refuse, so it counts as 59.
    const auto at = clock_of({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                              std::min(tm.tm_sec, 59)});
    return at ? *at : earliest_clock();
}

}  // namespace wgs
