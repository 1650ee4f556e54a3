/* The channel poll and the choice of the pending victim. */
#include <cstring>

#include "frame/module_state.h"
#include "frame/text_copy.h"
#include "watch/channel_visit.h"
#include "watch/watch.h"

/*
** A channel in use counts as busy even when its caller is still logging on
** (a user-ID of "(logging on)"): he holds the line as much as anyone.
*/
void poll_channels(void) {
    if (state.active == 0)
        return;
    select_config(state.config);   /* the warning of this tick needs our messages */
    int16_t busy = 0;
    for (int16_t i = 0; i < channel_count; i++) {
        visit_channel(i);
        if (!in_guarded_range(channel_numbers[i]) || other_channel_record->status == 0)
            continue;
        unsigned c = other_first_character();
        if (is_user_id_start(static_cast<int>(c)) || c == '(')
            busy++;
    }
    if (busy >= state.busy_threshold)
        search_victim();
    schedule_once(state.poll_interval, poll_channels);
    restore_config();
}

/* The pending victim is not cleared first: one chosen on an earlier tick is
** still the one to beat. */
void search_victim(void) {
    int16_t found = 0;
    for (int16_t i = 0; i < channel_count; i++) {
        visit_channel(i);
        if (!other_is_on_line())
            continue;
        unsigned c = other_first_character();
        if (!is_user_id_start(static_cast<int>(c)) || c == '(')
            continue;
        if (other_holds_key(state.exempt_key))
            continue;
        if (!in_guarded_range(channel_numbers[i]))
            continue;
        if (consider_candidate())
            found = 1;
    }
    if (found == 0)
        return;
    warn_victim();
}

/*
** A candidate's category is his lowest-numbered key. He takes the pending
** victim's place only when no better in category order and strictly heavier:
** so ties go to the channel visited first.
*/
int16_t consider_candidate(void) {
    int16_t held = 0;
    for (int16_t k = 0; k < CATEGORY_COUNT && held == 0; k++) {
        if (!other_holds_key(state.category_keys[k]))
            continue;
        held = 1;
        int16_t weight = other_channel_record->weight;
        if (k <= state.pending_category && weight > state.pending_weight) {
            copy_text(state.pending_victim, other_account->user_id);
            state.pending_category = k;
            state.pending_weight = weight;
        }
    }
    return held;
}

/* Weight -1 lets any candidate of weight 0 or more take the place. */
void clear_pending_victim(void) {
    std::memset(state.pending_victim, 0, sizeof state.pending_victim);
    state.pending_category = NO_CATEGORY;
    state.pending_weight = -1;
}
