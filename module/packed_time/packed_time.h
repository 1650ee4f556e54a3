/* Packed dates and times moved by days and seconds. No state, no host calls. */
#ifndef QUELLANS_PACKED_TIME_H
#define QUELLANS_PACKED_TIME_H

#include <cstdint>

uint16_t add_days(int16_t days, uint16_t date);
uint16_t subtract_days(int16_t days, uint16_t date);
uint16_t add_seconds(int16_t seconds, uint16_t time);

#endif
