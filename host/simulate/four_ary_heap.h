/*
** A priority queue of four children a node, first the item that comes
** `Before` all others. Half the depth of a binary heap, and a node's
** children lie side by side: the simulator's due calls move through it
** at every step of the clock.
*/
#ifndef QUELLAN_SIM_FOUR_ARY_HEAP_H
#define QUELLAN_SIM_FOUR_ARY_HEAP_H

#include <algorithm>
#include <cstddef>
#include <vector>

namespace sim {

template <class T, class Before>
class four_ary_heap {
public:
    bool empty() const { return items_.empty(); }
    const T& top() const { return items_.front(); }

    void push(const T& item) {
        size_t i = items_.size();
        items_.push_back(item);
        while (i > 0 && before_(item, items_[(i - 1) / 4])) {
            items_[i] = items_[(i - 1) / 4];
            i = (i - 1) / 4;
        }
        items_[i] = item;
    }

    void pop() {
        const T last = items_.back();
        items_.pop_back();
        if (items_.empty()) return;
        size_t i = 0;
        for (size_t first = 1; first < items_.size(); first = 4 * i + 1) {
            size_t least = first;
            for (size_t c = first + 1; c < std::min(first + 4, items_.size()); c++)
                if (before_(items_[c], items_[least])) least = c;
            if (!before_(items_[least], last)) break;
            items_[i] = items_[least];
            i = least;
        }
        items_[i] = last;
    }

private:
    std::vector<T> items_;
    Before before_;
};

}  // namespace sim

#endif
