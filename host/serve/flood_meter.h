/*
** The bytes one caller sent in the last second, a second that slides with
** each read, so that no burst escapes by falling either side of a fixed
** window's border. Reads are summed in slices of 10 ms: the meter holds at
** most 101 slices whatever the caller sends.
*/
#ifndef WGSERVER_FLOOD_METER_H
#define WGSERVER_FLOOD_METER_H

#include <chrono>
#include <cstddef>
#include <deque>

namespace wgs {

class flood_meter {
public:
    using clock = std::chrono::steady_clock;

    /* Counts `bytes` read at `now` (never before the last read) and
    ** answers the bytes read in the second up to and including `now`. */
    size_t add(clock::time_point now, size_t bytes);
    size_t slices() const { return slices_.size(); }

private:
    struct slice {
        clock::time_point start;
        size_t bytes;
    };
    std::deque<slice> slices_;
    size_t total_ = 0;
};

}  // namespace wgs

#endif
