/*
** A new password from standard input, for `wgserver account password`: the
** first line when standard input is not a terminal; asked twice with echo
** off when it is (the prompts go to standard error). bad_input for an empty
** password, one longer than secret_text::capacity, two entries that differ,
** or no line at all.
*/
#ifndef WGSERVER_NEW_PASSWORD_H
#define WGSERVER_NEW_PASSWORD_H

#include "serve/accounts/secret_text.h"

namespace wgs {

secret_text read_new_password(int fd = 0);

}  // namespace wgs

#endif
