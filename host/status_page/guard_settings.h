/*
** The module's guard as the status page shows it: read once, after the
** load, from the option file the host gave the module, with the board's
** overrides; the module reads its options once too, at start-up.
*/
#ifndef WGS_GUARD_SETTINGS_H
#define WGS_GUARD_SETTINGS_H

#include <optional>
#include <string>
#include <vector>

#include "runtime/option_file.h"

namespace wgs::status {

struct guard_settings {
    int first = 0, last = 0;      /* the guarded channel numbers, in order */
    int threshold = 0;            /* busy guarded lines that start a search; below 1 nothing is guarded */
    std::vector<std::string> category_keys;  /* category 0 first */
    int delay_seconds = 0;        /* a bumped caller's wait */

    bool guarded(int channel_number) const { return channel_number >= first && channel_number <= last; }
    /* The first category key among `keys`, by the host's key-name rule; empty: none. */
    std::string category_of(const std::vector<std::string>& keys) const;
};

/* Throws bad_input as the module's own reading would. */
guard_settings read_guard_settings(const option_file& options);

}  // namespace wgs::status

#endif
