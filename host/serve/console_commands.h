/*
** The words of a `wgserver ctl` command, as the control socket brings
** them, carried out by the sysop's actions: one answer, status 0, or one
** line and status 2 for a bad command or argument, with nothing changed.
** A command that uses the account store is answered once the store's
** worker is done; the others at once.
*/
#ifndef WGSERVER_CONSOLE_COMMANDS_H
#define WGSERVER_CONSOLE_COMMANDS_H

#include <functional>
#include <string>
#include <vector>

#include "serve/control_protocol.h"

namespace wgs {

class sysop_actions;

/* `answered` is called once, on the host thread. */
void console_answer(sysop_actions& actions, const std::vector<std::string>& words, const std::string& by,
                    std::function<void(const control_answer&)> answered);

}  // namespace wgs

#endif
