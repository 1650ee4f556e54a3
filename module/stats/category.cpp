/*
** A user's category: the lowest category key he holds, unless his account
** record says his events are not counted. No record is no bar; the keys
** alone decide then. The account file is given back before the key tests,
** so the host's current data file is the caller's again whatever happens.
*/
#include <cstddef>

#include "frame/module_state.h"
#include "stats/stats.h"

#define UNCOUNTED_BIT 0x0001

/* The flag word is read byte by byte, little-endian, as the host stores it. */
static uint16_t account_flag_word(const unsigned char* record) {
    const size_t at = offsetof(account_record, account_flags);
    return static_cast<uint16_t>(record[at] | record[at + 1] << 8);
}

int16_t category_of(const char* user_id) {
    unsigned char record[sizeof(account_record)] = {};
    use_data_file(accounts_file);
    const int16_t found = read_by_key(record, user_id, 0, READ_EQUAL, 0);
    restore_data_file();
    if (found && (account_flag_word(record) & UNCOUNTED_BIT))
        return -1;
    for (int16_t i = 0; i < CATEGORY_COUNT; i++)
        if (user_holds_key(user_id, state.category_keys[i]))
            return i;
    return -1;
}
