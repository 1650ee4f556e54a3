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

/* "AA?BB?CC" of three fields of a packed date or time, each below 100 as
** their bits allow: a delayed caller's check writes four of these, so they
** are put in place rather than formatted. */
const char* three_fields(char (&text)[9], unsigned a, unsigned b, unsigned c, char separator) {
    const unsigned fields[] = {a, b, c};
    for (int i = 0; i < 3; i++) {
        text[3 * i] = static_cast<char>('0' + fields[i] / 10);
        text[3 * i + 1] = static_cast<char>('0' + fields[i] % 10);
        if (i < 2) text[3 * i + 2] = separator;
    }
    text[8] = '\0';
    return text;
}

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
    static char text[9];
    return wgs::three_fields(text, packed_date >> 5 & 0xf, packed_date & 0x1f, (1980 + (packed_date >> 9)) % 100, '/');
}

const char* time_text(uint16_t packed_time) {
    wgs::trace("time_text");
    static char text[9];
    return wgs::three_fields(text, packed_time >> 11, packed_time >> 5 & 0x3f, (packed_time & 0x1f) * 2, ':');
}
