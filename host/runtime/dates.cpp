/*
** The host's clock as modules read it: packed dates and times, and their
** texts. The civil calendar is std::chrono's, with no time zone.
*/
#include <chrono>

#include <fmt/format.h>

#include "runtime/runtime_internal.h"

namespace wgs {

namespace {

const int64_t day_seconds = 86400;

civil_time now_civil() { return to_civil(state().clock); }

}  // namespace

civil_time to_civil(clock_seconds t) {
    using namespace std::chrono;
    const sys_seconds at{seconds{t}};
    const auto midnight = floor<days>(at);
    const year_month_day ymd{midnight};
    const hh_mm_ss hms{at - midnight};
    return {int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())),
            int(hms.hours().count()), int(hms.minutes().count()), int(hms.seconds().count())};
}

clock_seconds from_civil(const civil_time& c) {
    using namespace std::chrono;
    const sys_days date{year{c.year} / month{unsigned(c.month)} / day{unsigned(c.day)}};
    return date.time_since_epoch().count() * day_seconds + c.hour * 3600 + c.minute * 60 + c.second;
}

std::string clock_text(clock_seconds t) {
    const civil_time c = to_civil(t);
    return fmt::format("{:02}/{:02}/{:02} {:02}:{:02}:{:02}", c.month, c.day, c.year % 100, c.hour, c.minute,
                       c.second);
}

}  // namespace wgs

uint16_t today(void) {
    wgs::trace("today");
    const wgs::civil_time c = wgs::now_civil();
    return static_cast<uint16_t>((c.year - 1980) << 9 | c.month << 5 | c.day);
}

uint16_t now(void) {
    wgs::trace("now");
    const wgs::civil_time c = wgs::now_civil();
    return static_cast<uint16_t>(c.hour << 11 | c.minute << 5 | c.second / 2);
}

/* Both return a buffer that the next call of the same routine overwrites. */
const char* date_text(uint16_t packed_date) {
    wgs::trace("date_text");
    static char text[10];
    *fmt::format_to_n(text, sizeof text - 1, "{:02}/{:02}/{:02}", packed_date >> 5 & 0xf, packed_date & 0x1f,
                      (1980 + (packed_date >> 9)) % 100).out = '\0';
    return text;
}

const char* time_text(uint16_t packed_time) {
    wgs::trace("time_text");
    static char text[10];
    *fmt::format_to_n(text, sizeof text - 1, "{:02}:{:02}:{:02}", packed_time >> 11, packed_time >> 5 & 0x3f,
                      (packed_time & 0x1f) * 2).out = '\0';
    return text;
}
