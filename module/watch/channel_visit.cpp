/*
** The other-user context is left on the last channel visited; every routine
** that walks the channels sets it afresh and never trusts what it finds.
*/
#include "watch/channel_visit.h"

#include "frame/module_state.h"

void visit_channel(int16_t index) {
    other_channel = index;
    other_channel_record = channel_record_of(index);
    other_account = account_of(index);
}

/* Both ends belong to the range; channel numbers compare unsigned. */
bool in_guarded_range(uint16_t channel_number) {
    return state.first_guarded <= channel_number && channel_number <= state.last_guarded;
}

/* As an unsigned value, so that a high character never reaches the host's
** test as a negative one. */
unsigned other_first_character(void) {
    return static_cast<unsigned char>(other_account->user_id[0]);
}

/* Status 2 is on-line, 6 on-line inside a program: only they have a user
** who can be warned or told anything. */
bool other_is_on_line(void) {
    uint16_t status = other_channel_record->status;
    return status == 6 || status == 2;
}
