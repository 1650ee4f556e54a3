#include "delay/until_moment.h"

#include "frame/module_state.h"
#include "frame/text_copy.h"
#include "packed_time/packed_time.h"

/* The delay is under a day, so an until time below the bump time (unsigned)
** means it ran past midnight, and so into the next day. */
until_moment until_of(uint16_t bump_date, uint16_t bump_time) {
    until_moment until;
    until.time = add_seconds(state.delay_period, bump_time);
    until.date = until.time < bump_time ? add_days(1, bump_date) : bump_date;
    return until;
}

void make_moment_texts(moment_texts* texts, until_moment until, uint16_t today_date,
                       uint16_t now_time) {
    copy_text(texts->until_date, date_text(until.date));
    copy_text(texts->until_time, time_text(until.time));
    copy_text(texts->today, date_text(today_date));
    copy_text(texts->now, time_text(now_time));
}
