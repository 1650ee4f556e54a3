/*
** A listener and the lines it answers on: each call takes the lowest free
** line of the group, or is told that every line is busy, or that too many
** callers are logging on, and closed.
*/
#ifndef WGSERVER_HUNT_GROUP_H
#define WGSERVER_HUNT_GROUP_H

#include <optional>
#include <string>

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "serve/board_file.h"

namespace wgs {

class live_host;

class hunt_group {
public:
    /* Binds, so that a taken address is found before the board starts;
    ** bad_input when the address cannot be had. With `passed`, a socket
    ** already bound for it (socket activation), it binds nothing. */
    hunt_group(live_host& host, const listen_group& group, std::optional<int> passed = std::nullopt);

    /* "host:port" as bound: the real port when 0 was asked. */
    const std::string& address() const { return address_; }
    const std::vector<uint16_t>& channels() const { return group_.channels; }
    line_protocol protocol() const { return group_.protocol; }

    /* Listens and answers calls. */
    void start();
    void close();

private:
    void accept_next();

    live_host& host_;
    listen_group group_;
    asio::ip::tcp::acceptor acceptor_;
    asio::steady_timer retry_;
    std::string address_;
};

}  // namespace wgs

#endif
