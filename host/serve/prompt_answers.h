/*
** The answers of the on-line prompt that come from the board: `who` and
** `time`, from the board view and the host's clock.
*/
#ifndef WGSERVER_PROMPT_ANSWERS_H
#define WGSERVER_PROMPT_ANSWERS_H

#include <string>
#include <vector>

#include "runtime/host_runtime.h"

namespace wgs {

/* One line per held line: its number, then the user-ID and since when, or
** "(logging on)"; "Nobody is on." for an empty board. */
std::string who_answer(const std::vector<line_view>& lines);
/* "MM/DD/YY HH:MM:SS\n" */
std::string time_answer(clock_seconds now);

}  // namespace wgs

#endif
