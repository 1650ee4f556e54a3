/*
** One SSH connection, on a thread of its own that only moves bytes: it
** runs the handshake, hands each log-on try (a password, typed or asked
** for by keyboard-interactive, or a public key) to the host thread and
** waits for the answer, and passes the session channel's bytes both ways. Every
** handler of the session runs on the host thread; so does everything here
** but run() and the libssh callbacks it calls.
**
** Before start() the connection is still the accepted socket: a caller
** turned away gets the notice as plain lines before any SSH version line,
** which the protocol lets a server send.
*/
#ifndef WGSERVER_SSH_WIRE_H
#define WGSERVER_SSH_WIRE_H

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include "serve/caller_wire.h"

namespace wgs {

class ssh_server;

class ssh_wire : public caller_wire, public std::enable_shared_from_this<ssh_wire> {
public:
    ssh_wire(ssh_server& server, asio::ip::tcp::socket socket);
    ~ssh_wire() override;

    asio::ip::tcp::endpoint remote() const override { return remote_; }
    size_t descriptors() const override { return 2; }   /* the socket and the thread's wake-up */
    bool authenticates() const override { return true; }
    bool has_terminal() const override { return terminal_; }
    void start(handlers h) override;
    void write(const std::string& bytes, std::function<void(bool)> done) override;
    void close() override;

    /* The thread's body. */
    void run();
    /* The board ends: the connection is shut at once, whatever the thread does. */
    void cut_off();

private:
    struct pending_write {
        std::string bytes;
        std::function<void(bool)> done;
    };
    enum class verdict { none, waiting, accepted, refused };

    /* On the thread. */
    static int on_password(ssh_session, const char* user, const char* password, void* self);
    static int on_public_key(ssh_session, const char* user, ssh_key_struct* key, char signature_state, void* self);
    int on_keyboard_interactive(ssh_session session, ssh_message message);
    /* Hands a try to the host thread; whether it was accepted. */
    bool ask_host(std::function<void(ssh_wire& host_side, answer)> ask);
    static ssh_channel on_session_channel(ssh_session, void* self);
    static int on_message(ssh_session, ssh_message message, void* self);
    static int on_pty(ssh_session, ssh_channel, const char*, int, int, int, int, void* self);
    static int on_shell(ssh_session, ssh_channel, void* self);
    static int on_window_change(ssh_session, ssh_channel, int, int, int, int, void*) { return 0; }
    static int on_env(ssh_session, ssh_channel, const char*, const char*, void*) { return 1; }
    static int on_data(ssh_session, ssh_channel, void* data, uint32_t len, int is_stderr, void* self);
    static void on_channel_end(ssh_session, ssh_channel, void* self);
    static int on_wake(socket_t fd, int revents, void* self);
    bool send_pending();
    void refused(std::string what);
    void to_host(std::function<void(ssh_wire&)> job);
    bool closing() const;

    ssh_server& server_;
    asio::ip::tcp::socket socket_;   /* until start() */
    asio::steady_timer cut_off_timer_;
    asio::ip::tcp::endpoint remote_;
    handlers handlers_;              /* the host thread's */
    bool started_ = false;
    bool closed_ = false;

    ssh_session ssh_ = nullptr;
    int fd_ = -1;
    int wake_fd_ = -1;
    ssh_channel channel_ = nullptr;
    bool shell_ = false;             /* the thread's */
    bool authenticated_ = false;     /* the thread's */
    std::string before_shell_;       /* the thread's: text for the caller before his shell opened */
    std::string asked_user_;         /* the thread's: whose password keyboard-interactive asked for */
    ssh_server_callbacks_struct server_callbacks_{};
    ssh_channel_callbacks_struct channel_callbacks_{};
    std::atomic<bool> terminal_ = false;

    mutable std::mutex mutex_;       /* guards what follows */
    std::condition_variable answered_;
    std::deque<pending_write> out_;
    verdict verdict_ = verdict::none;
    bool closing_ = false;
    bool fd_open_ = false;
    bool thread_over_ = false;       /* it takes no more writes */
};

}  // namespace wgs

#endif
