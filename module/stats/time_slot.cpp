/*
** The time slot of the moment. Packed times are compared unsigned: from
** 16:00:00 on bit 15 is set, and a signed test would misplace slots 2..7.
** Slot 10 is never compared; it takes whatever no other slot holds.
*/
#include "frame/module_state.h"
#include "stats/stats.h"

int16_t current_time_slot(void) {
    const uint16_t t = now();
    for (int16_t s = 0; s < TIME_SLOT_COUNT - 1; s++) {
        const time_slot& slot = state.time_slots[s];
        if (slot.start <= t && t <= slot.end)
            return s;
    }
    return TIME_SLOT_COUNT - 1;
}
