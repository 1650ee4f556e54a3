/*
** The lines whose weight still grows, listed by the second of the minute
** they logged on at. A line's weight grows only a whole number of minutes
** after its log-on, so when the clock moves, only the lines of the seconds
** it passed can change: the others are not looked at, nor are seconds
** that list no line.
*/
#ifndef WGS_WEIGHT_WHEEL_H
#define WGS_WEIGHT_WHEEL_H

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/host_runtime.h"

namespace wgs {

class weight_wheel {
public:
    static constexpr int seconds = 60;

    void resize(std::size_t lines);
    /* A line already listed is moved. */
    void add(int16_t line, clock_seconds logon);
    /* A line in no list is left so. */
    void remove(int16_t line);

    /* Calls f(line, logon) for every line of the seconds of the minute the
    ** clock passed from `from` (not included) to `to`; f may remove that line. */
    template <class F>
    void for_each_passed(clock_seconds from, clock_seconds to, F&& f) {
        for (uint64_t left = listed_ & passed(from, to); left != 0; left &= left - 1) {
            int16_t line = first_[static_cast<std::size_t>(std::countr_zero(left))];
            while (line != none) {
                const line_entry& e = lines_[static_cast<std::size_t>(line)];
                const int16_t after = e.next;
                f(line, e.logon);
                line = after;
            }
        }
    }

private:
    static constexpr int16_t none = -1;
    /* Intrusive lists, by line, with what a refresh reads beside the link. */
    struct line_entry {
        clock_seconds logon = 0;
        int16_t next = none, previous = none;
        int8_t second = none;   /* none when in no list */
    };
    /* The seconds of the minute in (from, to], one bit each. */
    static uint64_t passed(clock_seconds from, clock_seconds to);

    std::array<int16_t, seconds> first_{};
    uint64_t listed_ = 0;   /* the seconds whose list is not empty */
    std::vector<line_entry> lines_;
};

}  // namespace wgs

#endif
