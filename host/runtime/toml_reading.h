/*
** Reading the host's TOML files alike: every fault is one line naming the
** file and, for a parse error, the line, and a value found where another
** was expected is named the same way by every reader (5, true, a text "x",
** a list).
*/
#ifndef WGS_TOML_READING_H
#define WGS_TOML_READING_H

#include <filesystem>
#include <string>

#include <toml++/toml.h>

namespace wgs {

/* Throws bad_input: unreadable, a folder, or not valid TOML. */
toml::table parse_toml_file(const std::filesystem::path& path);

std::string shown_toml_value(const toml::node& n);

}  // namespace wgs

#endif
