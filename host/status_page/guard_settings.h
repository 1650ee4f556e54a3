/*
** The module's guard as the status page shows it: read once, after the
** load, from the option file the host gave the module, with the board's
** overrides; the module reads its options once too, at start-up.
*/
#ifndef WGS_GUARD_SETTINGS_H
#define WGS_GUARD_SETTINGS_H

#include <string>
#include <vector>

#include "common/guard_options.h"
#include "runtime/option_file.h"

namespace wgs::status {

struct guard_settings : guard_options {
    int delay_seconds = 0;        /* a bumped caller's wait */

    /* The first category key among `keys`, by the host's key-name rule; empty: none. */
    std::string category_of(const std::vector<std::string>& keys) const;
};

/* Throws bad_input as the module's own reading would. */
guard_settings read_guard_settings(const option_file& options);

}  // namespace wgs::status

#endif
