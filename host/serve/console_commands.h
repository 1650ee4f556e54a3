/*
** The words of a `wgserver ctl` command, as the control socket brings
** them, carried out by the sysop's actions: one answer, status 0, or one
** line and status 2 for a bad command or argument, with nothing changed.
*/
#ifndef WGSERVER_CONSOLE_COMMANDS_H
#define WGSERVER_CONSOLE_COMMANDS_H

#include <string>
#include <vector>

#include "serve/control_protocol.h"

namespace wgs {

class sysop_actions;

control_answer console_answer(sysop_actions& actions, const std::vector<std::string>& words, const std::string& by);

}  // namespace wgs

#endif
