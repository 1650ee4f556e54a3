/* Packed dates moved by days, packed times by seconds. */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "packed_time/packed_time.h"

using namespace std::chrono;

namespace {

// The year counts from 1980 in the top seven bits, then four bits of month and five of day, so 14
// June 1997 is 17 << 9 | 6 << 5 | 14 = 8910. The fields are not checked, which lets 29 February
// 2100 be packed.
uint16_t packed(year_month_day d) {
    return static_cast<uint16_t>((int(d.year()) - 1980) << 9 | unsigned(d.month()) << 5 | unsigned(d.day()));
}

// Going through sys_days gives real civil dates only, so the loops below step over real days.
uint16_t packed(sys_days d) { return packed(year_month_day{d}); }

// Seconds are kept in units of two, so an odd second is lost: 11:59:59 packs the same as 11:59:58.
uint16_t packed_time(int hour, int minute, int second) {
    return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}

// All sixteen bits are shown, so two dates print alike only when their words are equal, and a
// mismatch reads as a date.
std::string date_shown(uint16_t date) {
    return std::to_string(1980 + (date >> 9)) + "-" + std::to_string(date >> 5 & 0xf) + "-" +
           std::to_string(date & 0x1f);
}

std::string time_shown(uint16_t time) {
    return std::to_string(time >> 11) + ":" + std::to_string(time >> 5 & 0x3f) + ":" +
           std::to_string((time & 0x1f) * 2);
}

using day_routine = uint16_t (*)(int16_t, uint16_t);

struct day_case {
    const char* name;
    day_routine routine;
    int16_t count;
    // Kept as year_month_day, not sys_days: a conversion would turn the expected 29 February 2100
    // into 1 March.
    year_month_day date;
    year_month_day expected;
};

// The rows with -3 pin down that a negative count moves nothing; it does not turn an addition into
// a subtraction.
const day_case day_cases[] = {
    {"add 1 to 31 January", add_days, 1, 1997y / 1 / 31, 1997y / 2 / 1},
    {"add 1 to 28 February of a leap year", add_days, 1, 1996y / 2 / 28, 1996y / 2 / 29},
    {"add 1 to 28 February of a common year", add_days, 1, 1997y / 2 / 28, 1997y / 3 / 1},
    {"add 1 to 31 December", add_days, 1, 1996y / 12 / 31, 1997y / 1 / 1},
    /* The year field alone decides: 2100 is a leap year here, unlike the civil calendar. */
    {"add 1 to 28 February 2100", add_days, 1, 2100y / 2 / 28, 2100y / 2 / 29},
    {"add to the last day of the month", add_days, 16, 1997y / 1 / 15, 1997y / 1 / 31},
    {"add one past the last day of the month", add_days, 17, 1997y / 1 / 15, 1997y / 2 / 1},
    {"add 0", add_days, 0, 1997y / 6 / 14, 1997y / 6 / 14},
    {"add -3", add_days, -3, 1997y / 6 / 14, 1997y / 6 / 14},
    {"subtract 1 from 1 March of a leap year", subtract_days, 1, 1996y / 3 / 1, 1996y / 2 / 29},
    {"subtract 1 from 1 March of a common year", subtract_days, 1, 1997y / 3 / 1, 1997y / 2 / 28},
    {"subtract 1 from 1 January", subtract_days, 1, 1997y / 1 / 1, 1996y / 12 / 31},
    {"subtract 14 from 15 March", subtract_days, 14, 1997y / 3 / 15, 1997y / 3 / 1},
    {"subtract 15 from 15 March", subtract_days, 15, 1997y / 3 / 15, 1997y / 2 / 28},
    {"subtract 16 from 15 March", subtract_days, 16, 1997y / 3 / 15, 1997y / 2 / 27},
    {"subtract 1 from 1 March 2100", subtract_days, 1, 2100y / 3 / 1, 2100y / 2 / 29},
    {"subtract 0", subtract_days, 0, 1997y / 6 / 14, 1997y / 6 / 14},
    {"subtract -3", subtract_days, -3, 1997y / 6 / 14, 1997y / 6 / 14},
};

struct second_case {
    int16_t seconds;
    uint16_t time;
    uint16_t expected;
};

// The result is a time of day only: 23:30:00 plus 7200 wraps to 01:30:00 with no sign of the new
// day. One second added to 10:00:00 vanishes in the two-second unit.
const second_case second_cases[] = {
    {0, packed_time(13, 45, 30), packed_time(13, 45, 30)},
    {7200, packed_time(23, 30, 0), packed_time(1, 30, 0)},
    {7200, packed_time(22, 0, 0), packed_time(0, 0, 0)},
    {90, packed_time(10, 59, 58), packed_time(11, 1, 28)},
    {40, packed_time(10, 0, 0), packed_time(10, 0, 40)},
    {1, packed_time(10, 0, 0), packed_time(10, 0, 0)},
    {7199, packed_time(10, 0, 0), packed_time(11, 59, 58)},
};

}  // namespace

TEST(PackedDays, MoveAsTheTableSays) {
    for (const day_case& c : day_cases)
        EXPECT_EQ(date_shown(c.routine(c.count, packed(c.date))), date_shown(packed(c.expected))) << c.name;
}

TEST(PackedDays, OneDayEitherWayMatchesTheCivilCalendarFrom1980To2099) {
    const sys_days first = 1980y / 1 / 1, last = 2099y / 12 / 31;
    // The last step adds a day to 31 December 2099 and gives 1 January 2100, still ahead of the
    // February where the two calendars part.
    for (sys_days d = first; d <= last; d += days{1}) {
        const uint16_t date = packed(d);
        ASSERT_EQ(date_shown(add_days(1, date)), date_shown(packed(d + days{1}))) << date_shown(date);
        // The day before 1 January 1980 has no packed form, as the year field cannot go below
        // zero.
        if (d > first) {
            ASSERT_EQ(date_shown(subtract_days(1, date)), date_shown(packed(d - days{1}))) << date_shown(date);
        }
        ASSERT_EQ(subtract_days(1, add_days(1, date)), date) << date_shown(date);
    }
}

/* Counts that end on, and just past, month and year ends from every start:
** each must land where the civil calendar lands, while both stay in 1980..2099. */
TEST(PackedDays, EveryDateAndCountMatchesTheCivilCalendarFrom1980To2099) {
    const sys_days first = 1980y / 1 / 1, last = 2099y / 12 / 31;
    // 1461 is four years with their leap day (4 * 365 + 1); 10000 crosses some 27 years in one
    // call.
    const int16_t counts[] = {2, 27, 28, 29, 30, 31, 59, 365, 366, 1461, 10000};
    for (sys_days d = first; d <= last; d += days{1}) {
        const uint16_t date = packed(d);
        for (int16_t count : counts) {
            // Sums past 2099 are skipped because the routines give 2100 a 29 February and the
            // civil calendar does not.
            if (d + days{count} <= last) {
                ASSERT_EQ(add_days(count, date), packed(d + days{count}))
                    << date_shown(date) << " + " << count << " gave " << date_shown(add_days(count, date));
            }
            if (d - days{count} >= first) {
                ASSERT_EQ(subtract_days(count, date), packed(d - days{count}))
                    << date_shown(date) << " - " << count << " gave " << date_shown(subtract_days(count, date));
            }
        }
    }
}

TEST(PackedDays, LargerCountsSpanMonthsAndYearsAsTheCivilCalendarDoes) {
    struct span {
        sys_days from;
        int16_t count;
    };
    // 32767 is the largest int16_t count; from 1 March 2000 it ends in November 2089, inside the
    // years where both calendars agree.
    const span spans[] = {
        {1997y / 1 / 15, 45}, {1996y / 2 / 10, 366}, {1999y / 12 / 31, 400},
        {1980y / 1 / 1, 10000}, {2000y / 3 / 1, 32767},
    };
    for (const span& s : spans) {
        EXPECT_EQ(date_shown(add_days(s.count, packed(s.from))), date_shown(packed(s.from + days{s.count})))
            << date_shown(packed(s.from)) << " + " << s.count;
        // The same span is walked back from its end, so both routines must agree on its length.
        const sys_days later = s.from + days{s.count};
        EXPECT_EQ(date_shown(subtract_days(s.count, packed(later))), date_shown(packed(s.from)))
            << date_shown(packed(later)) << " - " << s.count;
    }
}

/* Not dates at all: given back as they are. */
TEST(PackedDays, LeaveAMonthOutsideTheYearAlone) {
    // The months here are 0, 13 and 15, all of which fit the four-bit field.
    for (uint16_t bad : {uint16_t{0}, uint16_t(17 << 9 | 13 << 5 | 4), uint16_t(0xffff)}) {
        EXPECT_EQ(add_days(1, bad), bad);
        EXPECT_EQ(subtract_days(1, bad), bad);
    }
}

TEST(PackedSeconds, MoveAsTheTableSays) {
    for (const second_case& c : second_cases)
        EXPECT_EQ(time_shown(add_seconds(c.seconds, c.time)), time_shown(c.expected))
            << time_shown(c.time) << " + " << c.seconds;
}

/* The callers' sign that a delay ends tomorrow: a sum past midnight compares below the start. */
TEST(PackedSeconds, ASumPastMidnightComparesBelowItsStart) {
    // Starts step by two because a packed time holds no odd second.
    for (int second = 0; second < 86400; second += 2) {
        const uint16_t time = packed_time(second / 3600, second / 60 % 60, second % 60);
        // With count 1 the start 23:59:58 reaches 86399, short of midnight, and packs to itself,
        // so it is not below. With 1800 the start 23:30:00 reaches exactly 86400, wraps to
        // 00:00:00 and is below.
        for (int16_t count : {int16_t{0}, int16_t{1}, int16_t{1800}, int16_t{7200}})
            ASSERT_EQ(add_seconds(count, time) < time, second + count >= 86400) << time_shown(time) << " + " << count;
    }
}
