/* The flood limit's count: the bytes of the last second, sliding. */
#include <gtest/gtest.h>

#include "serve/flood_meter.h"

namespace wgs {
namespace {

using std::chrono::milliseconds;

TEST(FloodMeter, CountsTheBytesOfTheLastSecondWhereverTheBurstsFall) {
    const struct {
        const char* what;
        std::vector<std::pair<int, size_t>> reads;   /* ms after the start, bytes */
        size_t last_total;
    } cases[] = {
        {"two bursts a millisecond apart across a whole second", {{0, 1}, {999, 5000}, {1000, 5000}}, 10001},
        {"bursts across half a second", {{0, 4000}, {500, 4000}, {990, 4000}}, 12000},
        {"a burst gone a second and a slice later", {{0, 5000}, {1011, 7}}, 7},
        {"bursts each gone before the next", {{0, 5000}, {1100, 5000}, {2200, 5000}}, 5000},
    };
    for (const auto& c : cases) {
        flood_meter meter;
        const auto start = flood_meter::clock::time_point() + std::chrono::hours(1);
        size_t total = 0;
        for (const auto& [at, bytes] : c.reads) total = meter.add(start + milliseconds(at), bytes);
        EXPECT_EQ(total, c.last_total) << c.what;
    }
}

TEST(FloodMeter, HoldsAboutAHundredSlicesWhateverTheCallerSends) {
    flood_meter meter;
    const auto start = flood_meter::clock::time_point() + std::chrono::hours(1);
    size_t total = 0, most_slices = 0;
    for (int at = 0; at < 20000; ++at) {   /* a byte a millisecond for 20 s */
        total = meter.add(start + milliseconds(at), 1);
        most_slices = std::max(most_slices, meter.slices());
    }
    EXPECT_GE(total, 1000u);
    EXPECT_LE(total, 1010u);
    EXPECT_LE(most_slices, 101u);
}

}  // namespace
}  // namespace wgs
