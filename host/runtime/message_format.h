/*
** The checked renderer behind messages, audit entries and stream writes.
**
** A format comes from a sysop's file, so it is never trusted: every
** conversion is checked against the type of the argument it takes, and
** one that does not fit is shown as written rather than guessed at.
*/
#ifndef WGS_MESSAGE_FORMAT_H
#define WGS_MESSAGE_FORMAT_H

#include <cstddef>
#include <string>
#include <string_view>

#include "host_services.h"

namespace wgs {

struct rendered {
    std::string text;
    bool faulty;   /* some conversion did not match its argument */
};

rendered render_format(std::string_view format, const format_arg* args, size_t count);

/* An argument's plain form (decimal integer, or the text), for the transcript. */
std::string render_arg(const format_arg& a);

}  // namespace wgs

#endif
