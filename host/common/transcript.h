/*
** A transcript line per event: for a sysop to read, or one JSON object for
** a program. Neither line ever contains a line break.
*/
#ifndef WGSERVER_TRANSCRIPT_H
#define WGSERVER_TRANSCRIPT_H

#include <string>
#include <string_view>
#include <vector>

#include "runtime/host_runtime.h"

namespace wgs {

std::string_view event_name(event_type type);

/* Why a connection was lost: the caller went, or why the host dropped him. */
inline constexpr std::string_view lost_closed = "closed";
inline constexpr std::string_view lost_sysop = "sysop";   /* the sysop hung him up */
inline constexpr std::string_view lost_protocol = "protocol";   /* his client broke the SSH protocol */
bool is_lost_reason(std::string_view why);
/* Every reason, for a message: "closed, failures, ... or protocol". */
std::string lost_reasons_text();

/* "MM/DD/YY" and "HH:MM:SS" of a clock reading, odd seconds included. */
std::string clock_date_text(clock_seconds t);
std::string clock_time_text(clock_seconds t);

/* "1-8,12": runs of consecutive numbers as ranges, in the order given. */
std::string channel_list_text(const std::vector<int>& numbers);

std::string human_line(const event& e);
std::string json_line(const event& e);

}  // namespace wgs

#endif
