/*
** The module's guard as its option file sets it: the guarded range, the
** lines it keeps free there, and the keys that place a caller. Read as the
** module reads them at start-up, so that what a driver shows or counts of
** the guard is what the module it runs works with.
*/
#ifndef WGSERVER_GUARD_OPTIONS_H
#define WGSERVER_GUARD_OPTIONS_H

#include <string>
#include <vector>

#include "runtime/option_file.h"

namespace wgs {

/* The module's option for the lines it keeps free below the guarded range's top. */
inline constexpr int reserve_option = 15;

struct guard_options {
    int first = 0, last = 0;    /* the guarded channel numbers, in order */
    int reserve = 0;
    int threshold = 0;          /* busy guarded lines that start a search */
    std::string exempt_key, watcher_key;
    std::vector<std::string> category_keys;  /* category 0 first */

    /* A reserve of the whole range is the module's configuration error:
    ** it never polls. */
    bool watching() const { return threshold > 0; }
    bool guarded(int channel_number) const { return channel_number >= first && channel_number <= last; }
    /* The first category whose key is among `keys`; -1 for none. */
    int category_number(const std::vector<std::string>& keys) const;
};

/* Whether `key` is among `keys` as the host answers a key test: case
** folded, and an empty key names none. */
bool holds_key(const std::vector<std::string>& keys, const std::string& key);

/* Throws bad_input as the module's own reading would. */
guard_options read_guard_options(const option_file& options);

}  // namespace wgs

#endif
