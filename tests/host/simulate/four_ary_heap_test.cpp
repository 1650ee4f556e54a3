#include <algorithm>
#include <cstdint>
#include <queue>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "simulate/four_ary_heap.h"

namespace {

/* Few distinct times, so that most order comes from the tie-break. */
struct item {
    int at;
    int sequence;
    bool operator==(const item&) const = default;
};
struct earlier {
    bool operator()(const item& a, const item& b) const {
        return a.at != b.at ? a.at < b.at : a.sequence < b.sequence;
    }
};

std::vector<item> drained(sim::four_ary_heap<item, earlier>& heap) {
    std::vector<item> out;
    for (; !heap.empty(); heap.pop()) out.push_back(heap.top());
    return out;
}

/* Sizes about the edges of a level, where the last node has fewer than
** four children. */
TEST(FourAryHeap, GivesBackWhatWasPushedInOrder) {
    std::mt19937 random(7);
    for (const int size : {1, 2, 4, 5, 6, 20, 21, 22, 85, 86, 300}) {
        sim::four_ary_heap<item, earlier> heap;
        std::vector<item> pushed;
        for (int s = 0; s < size; s++) {
            pushed.push_back(item{int(random() % 5), s});
            heap.push(pushed.back());
        }
        std::sort(pushed.begin(), pushed.end(), earlier{});
        EXPECT_EQ(drained(heap), pushed) << size << " items";
    }
}

/* As the simulator uses it: pushes of times at or after the last taken,
** mixed with takes, the queue growing and shrinking. */
TEST(FourAryHeap, AgreesWithTheStandardQueueThroughPushesAndPops) {
    std::mt19937 random(11);
    sim::four_ary_heap<item, earlier> heap;
    auto later = [](const item& a, const item& b) { return earlier{}(b, a); };
    std::priority_queue<item, std::vector<item>, decltype(later)> reference(later);
    int now = 0, sequence = 0;
    for (int step = 0; step < 20000; step++) {
        const bool grow = step % 4000 < 2000;
        if (reference.empty() || random() % 3 < (grow ? 2u : 1u)) {
            const item next{now + int(random() % 8), sequence++};
            heap.push(next);
            reference.push(next);
        } else {
            ASSERT_EQ(heap.top(), reference.top()) << "step " << step;
            now = heap.top().at;
            heap.pop();
            reference.pop();
        }
        ASSERT_EQ(heap.empty(), reference.empty());
    }
    for (; !reference.empty(); reference.pop(), heap.pop()) ASSERT_EQ(heap.top(), reference.top());
    EXPECT_TRUE(heap.empty());
}

}  // namespace
