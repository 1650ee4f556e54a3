/*
** A telnet line's connection: the accepted socket itself.
*/
#ifndef WGSERVER_TCP_WIRE_H
#define WGSERVER_TCP_WIRE_H

#include <array>
#include <memory>

#include <asio/ip/tcp.hpp>

#include "serve/caller_wire.h"

namespace wgs {

class tcp_wire : public caller_wire, public std::enable_shared_from_this<tcp_wire> {
public:
    explicit tcp_wire(asio::ip::tcp::socket socket);

    asio::ip::tcp::endpoint remote() const override { return remote_; }
    bool authenticates() const override { return false; }
    void start(handlers h) override;
    void write(const std::string& bytes, std::function<void(bool)> done) override;
    void close() override;

private:
    void read_more();

    asio::ip::tcp::socket socket_;
    asio::ip::tcp::endpoint remote_;
    handlers handlers_;
    bool closed_ = false;
    std::array<char, 4096> in_{};
};

/* The socket's far end; 0.0.0.0:0 when it has none. */
asio::ip::tcp::endpoint remote_of(const asio::ip::tcp::socket& socket);

}  // namespace wgs

#endif
