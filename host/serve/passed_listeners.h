/*
** Listening sockets handed over by the service manager (socket activation):
** each is matched to the [[listen]] table of its address, or to the status
** page's, so the board can answer on a port it could not bind itself. A
** passed socket that nothing of the board asks for is bad input: the unit
** and the board file disagree.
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

/* Where each passed socket goes; none: the host binds it as without activation. */
struct matched_listeners {
    std::vector<std::optional<int>> lines;   /* each [[listen]] table's, in the board's order */
    std::optional<int> page;                 /* the [http] table's */
};

/* bad_input naming the first passed socket that matches no table. */
matched_listeners match_passed_listeners(const board_config& board, const std::vector<passed_listener>& passed);

}  // namespace wgs

#endif
