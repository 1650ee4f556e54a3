/*
** The eleven time slots of the day by which the module counts, and the
** labels its activity report heads them with. Every slot begins on the
** hour, so the hour of day alone decides the slot.
*/
#ifndef QUELLAN_SIM_TIME_SLOTS_H
#define QUELLAN_SIM_TIME_SLOTS_H

#include <array>
#include <string_view>

namespace sim {

inline constexpr int slot_count = 11;

inline constexpr std::array<std::string_view, slot_count> slot_labels = {
    "06-12", "13-15", "16-18", "19", "20", "21", "22", "23", "24", "01", "02-05"};

/* Hour of day 0..23 to slot 0..10. */
constexpr int slot_of_hour(int hour) {
    constexpr std::array<int, 24> slots = {8, 9, 10, 10, 10, 10, 0, 0, 0, 0, 0, 0,
                                           0, 1, 1, 1, 2, 2, 2, 3, 4, 5, 6, 7};
    return slots[size_t(hour)];
}

}  // namespace sim

#endif
