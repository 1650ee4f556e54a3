/* The lines listed by second: what a clock move visits, after lines are
** added, moved and removed in every place of a list. */
#include "runtime/weight_wheel.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace {

using lines = std::vector<int16_t>;

lines visited(wgs::weight_wheel& w, wgs::clock_seconds from, wgs::clock_seconds to) {
    lines seen;
    w.for_each_passed(from, to, [&](int16_t line, wgs::clock_seconds) { seen.push_back(line); });
    std::sort(seen.begin(), seen.end());
    return seen;
}

/* One line per second of the minute, line n logged on at second n of
** minute n: a move visits just the lines of the seconds it passed. */
TEST(WeightWheel, AMoveVisitsTheSecondsItPassedAcrossTheMinutesEnd) {
    wgs::weight_wheel w;
    w.resize(60);
    for (int16_t line = 0; line < 60; line++) w.add(line, 61 * line);
    const struct {
        wgs::clock_seconds from, to;
    } moves[] = {{0, 1}, {59, 60}, {58, 62}, {600, 659}, {610, 669}, {610, 670}, {5, 5}, {119, 3000}, {7, 6}};
    for (const auto& m : moves) {
        lines expected;
        for (wgs::clock_seconds t = m.from + 1; t <= m.to && t <= m.from + 60; t++)
            expected.push_back(static_cast<int16_t>(t % 60));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(visited(w, m.from, m.to), expected) << m.from << " to " << m.to;
    }
}

TEST(WeightWheel, ALineRemovedFromTheHeadMiddleOrTailLeavesTheOthersListed) {
    for (const int16_t gone : {0, 1, 2, 3}) {
        wgs::weight_wheel w;
        w.resize(4);
        for (int16_t line = 0; line < 4; line++) w.add(line, 60 * line + 7);
        w.remove(gone);
        lines left{0, 1, 2, 3};
        std::erase(left, gone);
        EXPECT_EQ(visited(w, 6, 7), left) << "removed " << gone;
        w.remove(gone);   /* a second time: nothing changes */
        EXPECT_EQ(visited(w, 6, 7), left) << "removed twice " << gone;
    }
}

TEST(WeightWheel, ALineAddedAgainMovesToTheSecondOfItsNewLogOn) {
    wgs::weight_wheel w;
    w.resize(3);
    w.add(0, 120);
    w.add(1, 180);
    w.add(2, 59);
    w.add(1, 3659);
    EXPECT_EQ(visited(w, 59, 60), lines{0});
    EXPECT_EQ(visited(w, 58, 59), (lines{1, 2}));
    std::vector<wgs::clock_seconds> logons;
    w.for_each_passed(58, 59, [&](int16_t line, wgs::clock_seconds logon) {
        if (line == 1) logons.push_back(logon);
    });
    EXPECT_EQ(logons, std::vector<wgs::clock_seconds>{3659});
    w.remove(0);
    EXPECT_EQ(visited(w, 0, 120), (lines{1, 2}));
}

TEST(WeightWheel, EveryLineIsVisitedWhenEachRemovesItselfOnTheWay) {
    wgs::weight_wheel w;
    w.resize(5);
    for (int16_t line = 0; line < 5; line++) w.add(line, 600 + 30);
    lines seen;
    w.for_each_passed(0, 60, [&](int16_t line, wgs::clock_seconds) {
        seen.push_back(line);
        w.remove(line);
    });
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (lines{0, 1, 2, 3, 4}));
    EXPECT_EQ(visited(w, 0, 60), lines{});
}

}  // namespace
