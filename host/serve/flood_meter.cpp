#include "serve/flood_meter.h"

namespace wgs {

namespace {

constexpr auto window = std::chrono::seconds(1);
constexpr auto slice_length = std::chrono::milliseconds(10);

}  // namespace

size_t flood_meter::add(clock::time_point now, size_t bytes) {
    /* A slice counts while any of it lies in the last second. */
    while (!slices_.empty() && slices_.front().start + slice_length + window <= now) {
        total_ -= slices_.front().bytes;
        slices_.pop_front();
    }
    if (slices_.empty() || now - slices_.back().start >= slice_length)
        slices_.push_back({now, 0});
    slices_.back().bytes += bytes;
    total_ += bytes;
    return total_;
}

}  // namespace wgs
