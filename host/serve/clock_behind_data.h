/*
** A board with a fixed clock, started on a data directory that it (or
** another board) already ran past that time, would write its audit trail
** backwards and find the module's records of the later hours in force:
** such a start is refused.
*/
#ifndef WGSERVER_CLOCK_BEHIND_DATA_H
#define WGSERVER_CLOCK_BEHIND_DATA_H

#include <filesystem>
#include <optional>
#include <string>

#include "runtime/host_runtime.h"

namespace wgs {

/* The time of the newest entry of data_dir's audit trail, read with the
** century nearest to `near`; none when there is no trail or its last line
** has no time. */
std::optional<clock_seconds> newest_audit_time(const std::filesystem::path& data_dir, clock_seconds near);

/* bad_input naming both times and the way out, when the trail's newest
** entry is later than `clock`; `label` names the board file. */
void refuse_a_clock_behind_its_data(const std::string& label, clock_seconds clock,
                                    const std::filesystem::path& data_dir);

}  // namespace wgs

#endif
