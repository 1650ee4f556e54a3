/*
** How a complaint about a TOML file names the value it found: 5, true,
** a text "x", a list. Shared by every reader of the host's TOML files so
** that they all speak of a value alike.
*/
#ifndef WGS_TOML_SHOWN_H
#define WGS_TOML_SHOWN_H

#include <string>

#include <toml++/toml.h>

namespace wgs {

std::string shown_toml_value(const toml::node& n);

}  // namespace wgs

#endif
