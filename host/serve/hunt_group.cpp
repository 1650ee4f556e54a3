/*
 * Binds a listening socket, accepts calls on it and hands each to the host as a session, connected
 * to a free line or turned away with a text. Each accept handler starts the next accept, so one at
 * most is outstanding, and close() breaks the chain. The handlers hold a plain `this`, so the
 * object must outlive those still queued.
 */
#include "serve/hunt_group.h"

#include <fmt/format.h>

#include "serve/caller_address.h"
#include "serve/host_texts.h"
#include "serve/live_host.h"
#include "serve/session.h"
#include "serve/ssh/ssh_server.h"
#include "serve/ssh/ssh_wire.h"
#include "serve/tcp_wire.h"

namespace wgs {

namespace {

constexpr int send_buffer_bytes = 16384;

}  // namespace

hunt_group::hunt_group(live_host& host, const listen_group& group, std::optional<int> passed)
    : host_(host), group_(group), acceptor_(host.io()), retry_(host.io()) {
    // The host must be a numeric address: make_address() looks up no names and throws on anything
    // else.
    const asio::ip::tcp::endpoint at(asio::ip::make_address(group.host), group.port);
    asio::error_code ec;
    if (passed) {
        acceptor_.assign(at.protocol(), *passed, ec);
        if (ec) throw bad_input(fmt::format("{}: listen {}: cannot take the passed socket: {}", group.where,
                                            endpoint_text(at), ec.message()));
        address_ = endpoint_text(at);
        return;
    }
    acceptor_.open(at.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor_.bind(at, ec);
    // Read back only after success, as local_endpoint() would overwrite the first error; port 0
    // becomes the port the system chose.
    const auto bound = ec ? at : acceptor_.local_endpoint(ec);
    const std::string shown = endpoint_text(bound);
    if (ec) throw bad_input(fmt::format("{}: listen {}: cannot listen there: {}", group.where, shown, ec.message()));
    address_ = shown;
}

void hunt_group::start() {
    asio::error_code ec;
    acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) throw bad_input(fmt::format("{}: listen {}: cannot listen there: {}", group_.where, address_, ec.message()));
    accept_next();
}

void hunt_group::close() {
    asio::error_code ec;
    // Ends a pending accept with operation_aborted; the cancel below does the same for a waiting
    // retry.
    acceptor_.close(ec);
    retry_.cancel();
}

void hunt_group::accept_next() {
    acceptor_.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
        // is_open() catches an accept that had succeeded but was still queued when close() ran.
        if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
        if (ec) {
            /* Out of descriptors, most likely: the calls wait in the
            ** backlog until a line closes, and the host does not spin. */
            retry_.expires_after(std::chrono::milliseconds(100));
            retry_.async_wait([this](const asio::error_code& e) {
                if (!e) accept_next();
            });
            return;
        }
        /* Prompt answers go out at once; what a caller does not read
        ** waits in the host's bounded queue, not in a kernel buffer
        ** grown without end. */
        asio::error_code ignored;
        socket.set_option(asio::ip::tcp::no_delay(true), ignored);
        socket.set_option(asio::socket_base::send_buffer_size(send_buffer_bytes), ignored);
        std::shared_ptr<caller_wire> wire;
        if (group_.protocol == line_protocol::ssh) wire = host_.ssh()->wire(std::move(socket));
        else wire = std::make_shared<tcp_wire>(std::move(socket));
        const bool room = host_.room_for_another_connection(wire->descriptors());
        auto s = session::make(host_, std::move(wire));
        if (!room) {
            s->turn_away(texts::host_full);
            accept_next();
            return;
        }
        // Timers due by now run first: a hangup among them frees its line for this call.
        host_.step_clock();
        // Only a look, nothing is reserved: with channels 3, 1, 2 and 1 held, it gives 2.
        const auto line = host_.free_line(group_.channels);
        // A penalised caller is refused ahead of the busy case, so his call reports no busy event.
        if (!host_.may_call(s->peer().address())) {
            s->turn_away(texts::penalised);
        } else if (!line) {
            host_.call_busy(address_);
            s->turn_away(texts::busy);
        } else if (!host_.may_log_on_another(s->peer().address())) {
            s->turn_away(texts::too_many);
        } else {
            host_.call_connected(s, *line, endpoint_text(s->peer()));
        }
        accept_next();
    });
}

}  // namespace wgs
