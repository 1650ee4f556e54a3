/*
** The file's layout is fixed byte by byte (16-bit fields least significant
** byte first), so it reads the same whatever the machine that wrote it.
*/
#include "delay/bumped_record.h"

#include <cstring>

#include "frame/module_state.h"
#include "frame/text_copy.h"

#define DATE_OFFSET 30
#define TIME_OFFSET 32

static_assert(sizeof(bumped_record::user_id) == DATE_OFFSET);
static_assert(DATE_OFFSET + 2 == TIME_OFFSET && TIME_OFFSET + 2 == BUMPED_RECORD_LENGTH);

static void put_u16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value & 0xff);
    at[1] = static_cast<uint8_t>(value >> 8);
}

static uint16_t get_u16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

void encode_bumped_record(const bumped_record& record, uint8_t (&bytes)[BUMPED_RECORD_LENGTH]) {
    std::memcpy(bytes, record.user_id, sizeof record.user_id);
    put_u16(bytes + DATE_OFFSET, record.bump_date);
    put_u16(bytes + TIME_OFFSET, record.bump_time);
}

/* A stored user-ID without its zero is cut to 29 characters, never read past. */
bumped_record decode_bumped_record(const uint8_t (&bytes)[BUMPED_RECORD_LENGTH]) {
    bumped_record record;
    std::memcpy(record.user_id, bytes, sizeof record.user_id);
    record.user_id[sizeof record.user_id - 1] = '\0';
    record.bump_date = get_u16(bytes + DATE_OFFSET);
    record.bump_time = get_u16(bytes + TIME_OFFSET);
    return record;
}

/* The look-up of a user's record in the data file the caller has made
** current; the record stays the file's last read, for a deletion. */
int16_t read_bumped_record(const char* user_id, bumped_record* record) {
    uint8_t bytes[BUMPED_RECORD_LENGTH] = {};
    if (!read_by_key(bytes, user_id, 0, READ_EQUAL, 0))
        return 0;
    *record = decode_bumped_record(bytes);
    return 1;
}

/* The date is read before the time, as everywhere a moment is taken. */
void record_bumped_user(void) {
    use_data_file(state.bumped_file);
    bumped_record record = {};
    copy_text(record.user_id, state.pending_victim);
    record.bump_date = today();
    record.bump_time = now();
    uint8_t bytes[BUMPED_RECORD_LENGTH];
    encode_bumped_record(record, bytes);
    insert_record(bytes);
    restore_data_file();
}
