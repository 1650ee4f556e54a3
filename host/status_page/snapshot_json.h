/*
** A snapshot as one line of JSON: what /status.json answers and what each
** server-sent event carries. Texts are JSON strings, so a user-ID with
** markup or control bytes is data to the page, never markup.
*/
#ifndef WGS_SNAPSHOT_JSON_H
#define WGS_SNAPSHOT_JSON_H

#include <string>
#include <string_view>

#include "status_page/board_snapshot.h"

namespace wgs::status {

std::string_view state_name(line_state state);

/* One line, no line break in it. */
std::string snapshot_json(const board_snapshot& s);

}  // namespace wgs::status

#endif
