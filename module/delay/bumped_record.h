/* The 34-byte record of quellans.dat and the routines that store and read it. */
#ifndef QUELLANS_BUMPED_RECORD_H
#define QUELLANS_BUMPED_RECORD_H

#include <cstdint>

#include "delay/delay.h"

struct bumped_record {
    char user_id[30];     /* key 0 */
    uint16_t bump_date;   /* packed date */
    uint16_t bump_time;   /* packed time */
};

void encode_bumped_record(const bumped_record& record, uint8_t (&bytes)[BUMPED_RECORD_LENGTH]);
bumped_record decode_bumped_record(const uint8_t (&bytes)[BUMPED_RECORD_LENGTH]);
int16_t read_bumped_record(const char* user_id, bumped_record* record);

#endif
