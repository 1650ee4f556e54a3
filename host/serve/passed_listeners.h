/*
** Listening sockets handed over by the service manager (socket activation):
** each is matched to the [[listen]] table of its address, so the board can
** answer on a port it could not bind itself. A passed socket that no table
** asks for is bad input: the unit and the board file disagree.
*/
#ifndef WGSERVER_PASSED_LISTENERS_H
#define WGSERVER_PASSED_LISTENERS_H

#include <optional>
#include <vector>

#include <asio/ip/tcp.hpp>

#include "serve/board_file.h"

namespace wgs {

struct passed_listener {
    int descriptor;
    asio::ip::tcp::endpoint address;   /* as the socket is bound */
};

/* The sockets passed to this process, taken once (the environment that
** names them is cleared, so no child sees them); none when not activated.
** bad_input for a passed descriptor that is no listening TCP socket. */
std::vector<passed_listener> take_passed_listeners();

/* Each [[listen]] table's passed socket, in the board's order (none: the
** host binds it as without activation); bad_input naming the first passed
** socket that matches no table. */
std::vector<std::optional<int>> match_passed_listeners(const board_config& board,
                                                       const std::vector<passed_listener>& passed);

}  // namespace wgs

#endif
