/*
 * Asks systemd which sockets the process was started with, checks that each is a listening TCP
 * socket and reads its bound address. A second step pairs those addresses with the board's tables,
 * [[listen]] first and [http] last. Either step throws at the first socket that does not fit.
 */
#include "serve/passed_listeners.h"

#include <sys/socket.h>

#include <cstring>

#include <systemd/sd-daemon.h>

#include <fmt/format.h>

#include "runtime/host_runtime.h"
#include "serve/caller_address.h"

namespace wgs {

namespace {

asio::ip::tcp::endpoint bound_address(int fd) {
    asio::ip::tcp::endpoint at;
    socklen_t size = static_cast<socklen_t>(at.capacity());
    if (getsockname(fd, at.data(), &size) != 0)
        throw bad_input(fmt::format("passed socket {}: cannot read its address", fd));
    // getsockname has put the real length into size, which differs between IPv4 and IPv6; the
    // endpoint offered room for either.
    at.resize(size);
    return at;
}

bool same_place(const asio::ip::tcp::endpoint& at, const std::string& host, uint16_t port) {
    asio::error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    // A host that is no numeric address fails to parse and matches nothing, and so does port 0,
    // which names no fixed port.
    return !ec && port != 0 && at == asio::ip::tcp::endpoint(address, port);
}

}  // namespace

std::vector<passed_listener> take_passed_listeners() {
    const int count = sd_listen_fds(1);
    if (count < 0) throw bad_input(fmt::format("passed sockets: {}", std::strerror(-count)));
    std::vector<passed_listener> passed;
    for (int fd = SD_LISTEN_FDS_START; fd < SD_LISTEN_FDS_START + count; fd++) {
        if (sd_is_socket_inet(fd, AF_UNSPEC, SOCK_STREAM, 1, 0) <= 0)
            throw bad_input(fmt::format("passed socket {}: not a listening TCP socket", fd));
        passed.push_back({fd, bound_address(fd)});
    }
    return passed;
}

matched_listeners match_passed_listeners(const board_config& board, const std::vector<passed_listener>& passed) {
    matched_listeners matched;
    matched.lines.resize(board.listens.size());
    for (const auto& p : passed) {
        bool found = false;
        for (size_t i = 0; i < board.listens.size() && !found; i++) {
            // A table already filled is passed over, so two sockets bound to one address need two
            // tables with that address; with one table the second socket throws.
            if (!matched.lines[i] && same_place(p.address, board.listens[i].host, board.listens[i].port)) {
                matched.lines[i] = p.descriptor;
                found = true;
            }
        }
        if (found) continue;
        if (board.http && !matched.page && same_place(p.address, board.http->host, board.http->port)) {
            matched.page = p.descriptor;
            continue;
        }
        throw bad_input(fmt::format("passed socket {}: no [[listen]] table of the board has this address, "
                                    "nor its [http] table",
                                    endpoint_text(p.address)));
    }
    return matched;
}

}  // namespace wgs
