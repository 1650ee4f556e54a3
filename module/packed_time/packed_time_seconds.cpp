/*
** Seconds added to a packed time of day (hour:5, minute:6, second/2:5),
** wrapping at midnight. A negative count moves the time back, wrapped the
** same way; the result's odd second, if any, is dropped.
*/
#include "packed_time/packed_time.h"

namespace {

const int day_seconds = 86400;

}  // namespace

uint16_t add_seconds(int16_t seconds, uint16_t time) {
    int hour = time >> 11;
    int minute = (time >> 5) & 0x3f;
    int second = (time & 0x1f) * 2;
    int t = (hour * 3600 + minute * 60 + second + seconds) % day_seconds;
    if (t < 0)
        t += day_seconds;
    return static_cast<uint16_t>(((t / 3600) << 11) | (((t / 60) % 60) << 5) | ((t % 60) / 2));
}
