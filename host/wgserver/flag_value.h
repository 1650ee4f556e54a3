/*
** Flag values read alike by every command, and refused in one form:
** "--FLAG: expected ..., found WORD". CLI11 hands over the words; the
** reading is ours, so that "-1" is never taken as a huge unsigned number.
*/
#ifndef WGSERVER_FLAG_VALUE_H
#define WGSERVER_FLAG_VALUE_H

#include <cstdint>
#include <string_view>

namespace wgs {

/* Throws bad_input unless WORD is a whole number from lo to hi. */
int64_t whole_number_flag(std::string_view flag, std::string_view word, int64_t lo, int64_t hi);

}  // namespace wgs

#endif
