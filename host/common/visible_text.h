/*
** Texts shown on one line of a terminal: every control character and every
** byte outside ASCII gets a visible form, so a message with a bell or a
** line break cannot break the line it is shown on.
*/
#ifndef WGSERVER_VISIBLE_TEXT_H
#define WGSERVER_VISIBLE_TEXT_H

#include <string>
#include <string_view>

namespace wgs {

/* "\n", "\r", "\t" and "\\" as in C; other control characters by their
** ASCII names ("<BEL>", "<ESC>", "<DEL>"); other bytes in hex ("<xE9>"). */
std::string visible(std::string_view text);

}  // namespace wgs

#endif
