/*
** What the sysop's status page shows: the board at one moment. The host
** thread builds one after each change and never touches it again, so the
** page server's threads read it with no lock.
*/
#ifndef WGS_BOARD_SNAPSHOT_H
#define WGS_BOARD_SNAPSHOT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/host_runtime.h"

namespace wgs::status {

enum class line_state { free, logging_on, online, in_program };

struct line_row {
    uint16_t number = 0;
    line_state state = line_state::free;
    std::string user;             /* empty on a free line */
    std::string category_key;     /* the first category key he holds; empty: none */
    int64_t online_seconds = 0;   /* since his log-on, on the board's clock */
    bool guarded = false;
    bool warned = false;          /* warned and not yet bumped or gone */
};

/* The guard as the module was configured at its start. */
struct guard_state {
    int first = 0, last = 0;      /* channel numbers */
    int threshold = 0;            /* busy lines that start a search */
    int busy = 0;                 /* busy guarded lines now */
    bool active = false;          /* false: the configuration leaves nothing to guard */
};

struct day_counts {
    unsigned logons = 0, warnings = 0, bumps = 0;
    unsigned refusals = 0;        /* by a module: QUELLAN's delayed log-ons */
    unsigned already_online = 0;  /* by the host: the user-ID was on-line on another line */
    bool operator==(const day_counts&) const = default;
};

struct delayed_caller {
    std::string user;
    clock_seconds until = 0;
};

struct recent_event {
    clock_seconds at = 0;
    std::string line;             /* as the transcript shows it, control bytes made visible */
};

struct board_snapshot {
    uint64_t version = 0;         /* grows with every snapshot published */
    clock_seconds now = 0;
    std::vector<line_row> lines;  /* in channel order */
    std::optional<guard_state> guard;  /* none until the module is loaded */
    day_counts today;
    std::vector<delayed_caller> delayed;  /* soonest free first */
    std::vector<recent_event> recent;     /* oldest first */
};

}  // namespace wgs::status

#endif
