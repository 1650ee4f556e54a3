/*
** The board's SSH side: the host keys and algorithms every SSH line offers,
** and the threads of the connections under way. Each connection has a
** thread of its own that only moves bytes (ssh_wire); this object, on the
** host thread, starts them and joins each once it is over, and the last of
** them when the board ends.
*/
#ifndef WGSERVER_SSH_SERVER_H
#define WGSERVER_SSH_SERVER_H

#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

struct ssh_bind_struct;

namespace wgs {

class ssh_wire;

class ssh_server {
public:
    /* bad_input for a key file that cannot serve (see host_keys.h). */
    ssh_server(asio::io_context& io, const std::vector<std::filesystem::path>& host_keys, int logon_seconds);
    ~ssh_server();
    ssh_server(const ssh_server&) = delete;
    ssh_server& operator=(const ssh_server&) = delete;

    std::shared_ptr<ssh_wire> wire(asio::ip::tcp::socket socket);

    /* For the wires, on the host thread. */
    ssh_bind_struct* bind() const { return bind_.get(); }
    asio::io_context& io() { return io_; }
    int logon_seconds() const { return logon_seconds_; }
    void run(std::shared_ptr<ssh_wire> wire);
    void finished(const ssh_wire* wire);

private:
    asio::io_context& io_;
    std::unique_ptr<ssh_bind_struct, void (*)(ssh_bind_struct*)> bind_;
    int logon_seconds_;
    std::map<const ssh_wire*, std::pair<std::shared_ptr<ssh_wire>, std::thread>> running_;
};

}  // namespace wgs

#endif
