/* When a bumped user's delay ends, and the texts a delayed user is shown. */
#ifndef QUELLANS_UNTIL_MOMENT_H
#define QUELLANS_UNTIL_MOMENT_H

#include <cstdint>

struct until_moment {
    uint16_t date;   /* packed date */
    uint16_t time;   /* packed time */
};

/* Each text is copied out of the host's buffer before the next conversion;
** the host's date and time texts are at most 9 characters long. */
struct moment_texts {
    char until_date[10];
    char until_time[10];
    char today[10];
    char now[10];
};

until_moment until_of(uint16_t bump_date, uint16_t bump_time);
void make_moment_texts(moment_texts* texts, until_moment until, uint16_t today_date,
                       uint16_t now_time);

#endif
