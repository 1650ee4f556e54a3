/*
 * Keeps one doubly linked list of lines for each second of the minute, threaded through lines_ by
 * index, so adding and removing take constant time. resize comes first, since add and remove index
 * lines_ unchecked. listed_ mirrors which list heads are set, and for_each_passed masks it with
 * passed() to pick the lists to walk.
 */
#include "runtime/weight_wheel.h"

namespace wgs {

namespace {

constexpr uint64_t every_second = (uint64_t{1} << weight_wheel::seconds) - 1;

}  // namespace

void weight_wheel::resize(std::size_t lines) {
    first_.fill(none);
    listed_ = 0;
    lines_.assign(lines, line_entry{});
}

void weight_wheel::add(int16_t line, clock_seconds logon) {
    remove(line);
    const auto second = static_cast<int8_t>(logon % seconds);
    int16_t& head = first_[static_cast<std::size_t>(second)];
    lines_[static_cast<std::size_t>(line)] = {logon, head, none, second};
    if (head != none) lines_[static_cast<std::size_t>(head)].previous = line;
    head = line;
    listed_ |= uint64_t{1} << second;
}

void weight_wheel::remove(int16_t line) {
    line_entry& e = lines_[static_cast<std::size_t>(line)];
    if (e.second == none) return;
    int16_t& head = first_[static_cast<std::size_t>(e.second)];
    if (e.previous != none)
        lines_[static_cast<std::size_t>(e.previous)].next = e.next;
    else
        head = e.next;
    if (e.next != none) lines_[static_cast<std::size_t>(e.next)].previous = e.previous;
    if (head == none) listed_ &= ~(uint64_t{1} << e.second);
    e.second = none;
}

uint64_t weight_wheel::passed(clock_seconds from, clock_seconds to) {
    if (to - from >= seconds) return every_second;
    if (to <= from) return 0;
    // From 58 to 62, first is 59 and count 4, which runs past 60, so the last return joins bit 59
    // with bits 0 to 2.
    const auto first = static_cast<int>((from + 1) % seconds), count = static_cast<int>(to - from);
    if (first + count <= seconds) return ((uint64_t{1} << count) - 1) << first;
    /* From `first` to the minute's end, then from its start on. */
    return (every_second & (~uint64_t{0} << first)) | ((uint64_t{1} << (first + count - seconds)) - 1);
}

}  // namespace wgs
