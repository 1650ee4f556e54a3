/*
** The board's control socket: a Unix-domain stream socket in the data
** directory, mode 0600, served on the host's io_context. Each connection
** brings one request line and takes one answer; only the board's own user
** and root are answered (SO_PEERCRED). A connection is bounded in bytes
** and in time and at most a few are open, so a client that stalls holds
** up nothing.
*/
#ifndef WGSERVER_CONTROL_SOCKET_H
#define WGSERVER_CONTROL_SOCKET_H

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/local/stream_protocol.hpp>

#include "serve/control_protocol.h"

namespace wgs {

/* Who sent a request: the peer's uid and its user name (the number when
** it has none). */
struct control_peer {
    uid_t uid;
    std::string name;
};

class control_socket {
public:
    /* Takes the answer, on the host thread, at once or later. */
    using reply = std::function<void(const control_answer& answer)>;
    /* The command's words from an allowed peer, on the host thread; it
    ** calls the reply once. */
    using handler = std::function<void(const std::vector<std::string>& words, const control_peer& peer, reply r)>;
    /* A peer that is neither the board's user nor root. */
    using refusal = std::function<void(const control_peer& peer)>;

    /* Binds the socket, replacing a stale one that a killed board left;
    ** bad_input when another board answers on it, or it cannot be made. */
    control_socket(asio::io_context& io, const std::filesystem::path& data_dir, handler answer, refusal refused);
    ~control_socket();
    control_socket(const control_socket&) = delete;
    control_socket& operator=(const control_socket&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void start();
    /* Stops taking connections and removes the socket. */
    void close();

private:
    struct connection;
    void accept();

    std::filesystem::path path_;
    asio::local::stream_protocol::acceptor acceptor_;
    handler answer_;
    refusal refused_;
    std::vector<std::weak_ptr<connection>> open_;   /* closed with the socket */
    bool closed_ = false;
};

}  // namespace wgs

#endif
