/*
** Whole days added to and taken from packed dates (year-1980:7, month:4,
** day:5). Both loops step a month at a time, so a count costs one pass per
** month it spans. A month outside 1..12 has no length, and such a date is
** given back unchanged; the 7-bit year field wraps past 2107.
*/
#include "packed_time/packed_time.h"

namespace {

const uint16_t month_lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

struct civil_date {
    int year;   /* the year field, 1980 is 0 */
    int month;
    int day;
};

civil_date unpack(uint16_t date) {
    return {date >> 9, (date >> 5) & 0xf, date & 0x1f};
}

uint16_t pack(const civil_date& c) {
    return static_cast<uint16_t>(((c.year & 0x7f) << 9) | (c.month << 5) | c.day);
}

bool is_month(int month) {
    return month >= 1 && month <= 12;
}

/* Every year field divisible by 4 is a leap year; 2100 is one too. */
int month_length(int year, int month) {
    return month_lengths[month - 1] + (month == 2 && year % 4 == 0 ? 1 : 0);
}

/* One pass of add_days: to the end of this month, or as far as the count goes. */
void forward_pass(civil_date& c, int& count) {
    int left = month_length(c.year, c.month) - c.day;
    if (count > left) {
        count -= left;
        c.day = 0;
        if (++c.month > 12) {
            c.month = 1;
            c.year++;
        }
    } else {
        c.day += count;
        count = 0;
    }
}

/* One pass of subtract_days: back to the last day of the month before, or as far as the count goes. */
void backward_pass(civil_date& c, int& count) {
    if (count < c.day) {
        c.day -= count;
        count = 0;
    } else {
        count -= c.day;
        if (--c.month < 1) {
            c.month = 12;
            c.year--;
        }
        c.day = month_length(c.year, c.month);
    }
}

/* A count of 0 or less leaves the date as it is. */
uint16_t moved(int16_t days, uint16_t date, void (*pass)(civil_date&, int&)) {
    civil_date c = unpack(date);
    if (!is_month(c.month))
        return date;
    for (int count = days; count > 0;)
        pass(c, count);
    return pack(c);
}

}  // namespace

uint16_t add_days(int16_t days, uint16_t date) {
    return moved(days, date, forward_pass);
}

uint16_t subtract_days(int16_t days, uint16_t date) {
    return moved(days, date, backward_pass);
}
