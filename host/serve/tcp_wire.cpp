/*
 * Passes what a TCP socket receives to the handlers, one read at a time, until an error or
 * close(). start() must come first, since it sets the handlers that each completed read calls. A
 * shared_ptr must own the object: the callbacks hold a share, so it outlives pending operations.
 */
#include "serve/tcp_wire.h"

#include <asio/write.hpp>
#include <sodium.h>

namespace wgs {

asio::ip::tcp::endpoint remote_of(const asio::ip::tcp::socket& socket) {
    asio::error_code ec;
    const auto e = socket.remote_endpoint(ec);
    return ec ? asio::ip::tcp::endpoint() : e;
}

tcp_wire::tcp_wire(asio::ip::tcp::socket socket) : socket_(std::move(socket)), remote_(remote_of(socket_)) {}

void tcp_wire::start(handlers h) {
    handlers_ = std::move(h);
    read_more();
}

void tcp_wire::read_more() {
    socket_.async_read_some(asio::buffer(in_), [self = shared_from_this()](const asio::error_code& ec, size_t n) {
        // After close() the pending read ends here, without a call to handlers_.closed().
        if (self->closed_) return;
        if (ec) {
            self->closed_ = true;
            self->handlers_.closed();
            return;
        }
        self->handlers_.bytes(self->in_.data(), n);
        sodium_memzero(self->in_.data(), n);   /* it may have held a password */
        if (!self->closed_) self->read_more();
    });
}

void tcp_wire::write(const std::string& bytes, std::function<void(bool)> done) {
    // asio keeps only a view of `bytes`: the caller must hold the string unchanged until `done`
    // runs.
    asio::async_write(socket_, asio::buffer(bytes),
                      [self = shared_from_this(), done = std::move(done)](const asio::error_code& ec, size_t) {
                          done(!ec && !self->closed_);
                      });
}

void tcp_wire::close() {
    if (closed_) return;
    closed_ = true;
    asio::error_code ec;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket_.close(ec);
}

}  // namespace wgs
