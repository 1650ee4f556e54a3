#include "serve/ssh/ssh_wire.h"

#include <cstring>
#include <string_view>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/post.hpp>
#include <asio/write.hpp>
#include <libssh/server.h>

#include "serve/ssh/public_key_file.h"
#include "serve/ssh/ssh_server.h"
#include "serve/tcp_wire.h"

namespace wgs {

namespace {

/* Text for a caller before his shell opened: the greeting, the log-on's
** messages and the prompt; anything past this is dropped. */
constexpr size_t before_shell_limit = 65536;

/* How long the thread has to say goodbye in the protocol once the host closed. */
constexpr auto goodbye_time = std::chrono::seconds(2);
constexpr auto shell_wait = std::chrono::seconds(1);

/* A handshake that failed on what the caller sent, not on the network's
** end: the library names the latter "Socket error", and a client that
** leaves says so in a disconnect message. */
bool broke_protocol(ssh_session s) {
    const std::string_view why = ssh_get_error(s);
    return ssh_get_error_code(s) == SSH_FATAL && !why.starts_with("Socket error") &&
           !why.starts_with("Received SSH_MSG_DISCONNECT");
}

}  // namespace

ssh_wire::ssh_wire(ssh_server& server, asio::ip::tcp::socket socket)
    : server_(server), socket_(std::move(socket)), cut_off_timer_(server.io()), remote_(remote_of(socket_)) {}

ssh_wire::~ssh_wire() {
    if (ssh_) ssh_free(ssh_);
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

void ssh_wire::to_host(std::function<void(ssh_wire&)> job) {
    asio::post(server_.io(), [this, job = std::move(job)] { job(*this); });
}

bool ssh_wire::closing() const {
    std::lock_guard lock(mutex_);
    return closing_;
}

void ssh_wire::start(handlers h) {
    handlers_ = std::move(h);
    started_ = true;
    wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ssh_ = ssh_new();
    fd_ = socket_.release();
    if (wake_fd_ < 0 || !ssh_ || ssh_bind_accept_fd(server_.bind(), ssh_, fd_) != SSH_OK) {
        ::close(fd_);
        fd_ = -1;
        thread_over_ = true;   /* there is none */
        asio::post(server_.io(), [self = shared_from_this()] {
            if (self->closed_) return;
            self->closed_ = true;
            self->handlers_.closed();
        });
        return;
    }
    /* The host's log-on limit drops a slow caller (lost, why "timeout");
    ** the library's own limit is only a backstop behind it. */
    const long timeout = server_.logon_seconds() + 10;
    ssh_options_set(ssh_, SSH_OPTIONS_TIMEOUT, &timeout);
    fd_open_ = true;
    server_.run(shared_from_this());
}

void ssh_wire::write(const std::string& bytes, std::function<void(bool)> done) {
    if (!started_) {
        asio::async_write(socket_, asio::buffer(bytes),
                          [self = shared_from_this(), done = std::move(done)](const asio::error_code& ec, size_t) {
                              done(!ec && !self->closed_);
                          });
        return;
    }
    bool queued = false;
    {
        std::lock_guard lock(mutex_);
        if (!thread_over_) {
            out_.push_back({bytes, std::move(done)});
            queued = true;
        }
    }
    /* Queued to no thread, the answer would hold the session, and so the
    ** wire, for ever. */
    if (!queued) {
        asio::post(server_.io(), [done = std::move(done)] { done(false); });
        return;
    }
    const uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wake_fd_, &one, sizeof one);
}

void ssh_wire::close() {
    if (closed_) return;
    closed_ = true;
    if (!started_) {
        asio::error_code ec;
        socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
        socket_.close(ec);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    answered_.notify_all();
    const uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wake_fd_, &one, sizeof one);
    cut_off_timer_.expires_after(goodbye_time);
    cut_off_timer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
        if (!ec) self->cut_off();
    });
}

void ssh_wire::cut_off() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        if (fd_open_) ::shutdown(fd_, SHUT_RDWR);
    }
    answered_.notify_all();
}

void ssh_wire::run() {
    ssh_callbacks_init(&server_callbacks_);
    server_callbacks_.userdata = this;
    server_callbacks_.auth_password_function = &ssh_wire::on_password;
    server_callbacks_.auth_pubkey_function = &ssh_wire::on_public_key;
    server_callbacks_.channel_open_request_session_function = &ssh_wire::on_session_channel;
    ssh_set_server_callbacks(ssh_, &server_callbacks_);
    ssh_set_message_callback(ssh_, &ssh_wire::on_message, this);
    ssh_set_auth_methods(ssh_, SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_PUBLICKEY | SSH_AUTH_METHOD_INTERACTIVE);

    ssh_event event = nullptr;
    const bool handshake = ssh_handle_key_exchange(ssh_) == SSH_OK;
    const bool broken = !handshake && !closing() && broke_protocol(ssh_);
    if (handshake && (event = ssh_event_new()) != nullptr) {
        ssh_event_add_session(event, ssh_);
        ssh_event_add_fd(event, wake_fd_, POLLIN, &ssh_wire::on_wake, this);
        std::optional<std::chrono::steady_clock::time_point> closing_since;
        for (;;) {
            if (closing()) {
                const auto now = std::chrono::steady_clock::now();
                if (!closing_since) closing_since = now;
                /* A caller refused at log-on still hears why: the shell his
                ** client is about to open is waited for, a little. */
                const bool awaits_shell =
                    authenticated_ && !shell_ && !before_shell_.empty() && now - *closing_since < shell_wait;
                if (!awaits_shell) break;
            }
            if (ssh_event_dopoll(event, closing_since ? 100 : 1000) == SSH_ERROR) break;
            if (ssh_get_status(ssh_) & (SSH_CLOSED | SSH_CLOSED_ERROR)) break;
            if (channel_ && (ssh_channel_is_eof(channel_) || ssh_channel_is_closed(channel_))) break;
            if (!send_pending()) break;
        }
        if (closing() && channel_ && !ssh_channel_is_closed(channel_)) {
            /* The caller's client ends when its channel does: waited for a
            ** little, so that it sees the board hang up, not the network. */
            ssh_channel_request_send_exit_status(channel_, 0);
            ssh_channel_send_eof(channel_);
            ssh_channel_close(channel_);
            for (int i = 0; i < 10 && !(ssh_get_status(ssh_) & (SSH_CLOSED | SSH_CLOSED_ERROR)); i++)
                if (ssh_event_dopoll(event, 100) == SSH_ERROR) break;
        }
        ssh_event_remove_fd(event, wake_fd_);
        ssh_event_remove_session(event, ssh_);
        ssh_event_free(event);
    }
    {
        std::lock_guard lock(mutex_);
        fd_open_ = false;
    }
    ssh_disconnect(ssh_);
    std::deque<pending_write> unsent;
    {
        std::lock_guard lock(mutex_);
        unsent.swap(out_);
        thread_over_ = true;
    }
    to_host([unsent = std::make_shared<std::deque<pending_write>>(std::move(unsent)), broken](ssh_wire& w) {
        for (auto& p : *unsent) p.done(false);
        unsent->clear();
        if (!w.closed_) {
            w.closed_ = true;
            if (broken) w.handlers_.broken();
            else w.handlers_.closed();
        }
        w.server_.finished(&w);   /* last: it may free the wire */
    });
}

bool ssh_wire::send_pending() {
    std::deque<pending_write> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(out_);
    }
    const auto put = [this](const std::string& bytes) {
        return ssh_channel_write(channel_, bytes.data(), uint32_t(bytes.size())) == int(bytes.size());
    };
    bool ok = true;
    if (shell_ && !before_shell_.empty()) {
        ok = put(before_shell_);
        before_shell_.clear();
    }
    for (auto& p : batch) {
        bool sent = ok;
        if (!shell_) {
            if (before_shell_.size() + p.bytes.size() <= before_shell_limit) before_shell_ += p.bytes;
        } else if (ok) {
            sent = ok = put(p.bytes);
        }
        to_host([done = std::move(p.done), sent](ssh_wire&) { done(sent); });
    }
    return ok;
}

void ssh_wire::refused(std::string what) {
    to_host([what = std::move(what)](ssh_wire& w) {
        if (!w.closed_ && w.handlers_.refused) w.handlers_.refused(what);
    });
}

bool ssh_wire::ask_host(std::function<void(ssh_wire& host_side, answer)> ask) {
    {
        std::lock_guard lock(mutex_);
        if (closing_) return false;
        verdict_ = verdict::waiting;
    }
    to_host([ask = std::move(ask)](ssh_wire& host_side) {
        const auto answer = [keep = host_side.shared_from_this()](bool accepted) {
            {
                std::lock_guard lock(keep->mutex_);
                if (keep->verdict_ == verdict::waiting) keep->verdict_ = accepted ? verdict::accepted : verdict::refused;
            }
            keep->answered_.notify_all();
        };
        if (host_side.closed_) answer(false);
        else ask(host_side, answer);
    });
    std::unique_lock lock(mutex_);
    answered_.wait(lock, [this] { return verdict_ != verdict::waiting || closing_; });
    const bool accepted = verdict_ == verdict::accepted && !closing_;
    verdict_ = verdict::none;
    /* Dropped (his last try, the log-on time over): no failure answer that
    ** would have his client ask again. */
    if (closing_ && fd_open_) ::shutdown(fd_, SHUT_RDWR);
    return accepted;
}

int ssh_wire::on_password(ssh_session, const char* user, const char* password, void* self) {
    auto& w = *static_cast<ssh_wire*>(self);
    auto secret = std::make_shared<secret_text>(std::string_view(password));
    w.authenticated_ = w.ask_host([user = std::string(user), secret](ssh_wire& host_side, answer reply) {
        if (!host_side.handlers_.password) reply(false);
        else host_side.handlers_.password(user, std::move(*secret), std::move(reply));
    });
    return w.authenticated_ ? SSH_AUTH_SUCCESS : SSH_AUTH_DENIED;
}

int ssh_wire::on_public_key(ssh_session, const char* user, ssh_key_struct* key, char signature_state, void* self) {
    auto& w = *static_cast<ssh_wire*>(self);
    const bool signed_try = signature_state != SSH_PUBLICKEY_STATE_NONE;
    /* A signature that does not verify is a failed try, looked up as any
    ** other so that it takes as long, but never right. */
    const std::string offered =
        signature_state == SSH_PUBLICKEY_STATE_NONE || signature_state == SSH_PUBLICKEY_STATE_VALID
            ? offered_key_text(key).value_or("")
            : "";
    const bool accepted =
        w.ask_host([user = std::string(user), offered, signed_try](ssh_wire& host_side, answer reply) {
            if (!host_side.handlers_.public_key) reply(false);
            else host_side.handlers_.public_key(user, offered, signed_try, std::move(reply));
        });
    if (signed_try) w.authenticated_ = accepted;
    return accepted ? SSH_AUTH_SUCCESS : SSH_AUTH_DENIED;
}

/* One prompt, "Password: ", answered as a password try is. */
int ssh_wire::on_keyboard_interactive(ssh_session session, ssh_message message) {
    if (!ssh_message_auth_kbdint_is_response(message)) {
        const char* user = ssh_message_auth_user(message);
        asked_user_ = user ? user : "";
        const char* prompts[] = {"Password: "};
        char echo[] = {0};
        if (ssh_message_auth_interactive_request(message, "", "", 1, prompts, echo) != SSH_OK)
            ssh_message_reply_default(message);
        return 0;
    }
    auto secret = std::make_shared<secret_text>();
    const char* typed = ssh_userauth_kbdint_getnanswers(session) == 1 ? ssh_userauth_kbdint_getanswer(session, 0)
                                                                       : nullptr;
    /* Any other number of answers is checked all the same, and is wrong. */
    if (typed) *secret = secret_text(std::string_view(typed));
    else secret->mark_overflowed();
    authenticated_ = ask_host([user = asked_user_, secret](ssh_wire& host_side, answer reply) {
        if (!host_side.handlers_.password) reply(false);
        else host_side.handlers_.password(user, std::move(*secret), std::move(reply));
    });
    if (authenticated_) ssh_message_auth_reply_success(message, 0);
    else ssh_message_reply_default(message);
    return 0;
}

ssh_channel ssh_wire::on_session_channel(ssh_session session, void* self) {
    auto& w = *static_cast<ssh_wire*>(self);
    if (w.channel_) {
        w.refused("a second session channel");
        return nullptr;
    }
    w.channel_ = ssh_channel_new(session);
    if (!w.channel_) return nullptr;
    ssh_callbacks_init(&w.channel_callbacks_);
    w.channel_callbacks_.userdata = self;
    w.channel_callbacks_.channel_data_function = &ssh_wire::on_data;
    w.channel_callbacks_.channel_eof_function = &ssh_wire::on_channel_end;
    w.channel_callbacks_.channel_close_function = &ssh_wire::on_channel_end;
    w.channel_callbacks_.channel_pty_request_function = &ssh_wire::on_pty;
    w.channel_callbacks_.channel_shell_request_function = &ssh_wire::on_shell;
    w.channel_callbacks_.channel_pty_window_change_function = &ssh_wire::on_window_change;
    w.channel_callbacks_.channel_env_request_function = &ssh_wire::on_env;
    ssh_set_channel_callbacks(w.channel_, &w.channel_callbacks_);
    return w.channel_;
}

int ssh_wire::on_pty(ssh_session, ssh_channel, const char*, int, int, int, int, void* self) {
    static_cast<ssh_wire*>(self)->terminal_ = true;
    return SSH_OK;
}

int ssh_wire::on_shell(ssh_session, ssh_channel, void* self) {
    auto& w = *static_cast<ssh_wire*>(self);
    if (w.shell_) return SSH_ERROR;
    w.shell_ = true;
    return SSH_OK;
}

int ssh_wire::on_data(ssh_session, ssh_channel, void* data, uint32_t len, int, void* self) {
    auto& w = *static_cast<ssh_wire*>(self);
    /* Bytes before the shell opened are no command of the caller's. */
    if (!w.shell_) return int(len);
    w.to_host([bytes = std::string(static_cast<const char*>(data), len)](ssh_wire& host_side) {
        if (!host_side.closed_) host_side.handlers_.bytes(bytes.data(), bytes.size());
    });
    return int(len);
}

void ssh_wire::on_channel_end(ssh_session, ssh_channel, void*) {}

int ssh_wire::on_wake(socket_t fd, int, void*) {
    uint64_t count = 0;
    [[maybe_unused]] const auto n = ::read(fd, &count, sizeof count);
    return 0;
}

/* Whatever the callbacks above do not take: refused, and what the caller
** asked for is told to the host when it is more than a client's routine. */
int ssh_wire::on_message(ssh_session session, ssh_message message, void* self) {
    auto& w = *static_cast<ssh_wire*>(self);
    const int sub = ssh_message_subtype(message);
    switch (ssh_message_type(message)) {
    case SSH_REQUEST_AUTH:
        if (sub == SSH_AUTH_METHOD_INTERACTIVE) return w.on_keyboard_interactive(session, message);
        break;
    case SSH_REQUEST_CHANNEL_OPEN:
        switch (sub) {
        case SSH_CHANNEL_DIRECT_TCPIP: w.refused("port forwarding"); break;
        case SSH_CHANNEL_FORWARDED_TCPIP: w.refused("remote port forwarding"); break;
        case SSH_CHANNEL_X11: w.refused("X11 forwarding"); break;
        case SSH_CHANNEL_AUTH_AGENT: w.refused("agent forwarding"); break;
        default: w.refused("a channel of an unknown type"); break;
        }
        break;
    case SSH_REQUEST_CHANNEL:
        switch (sub) {
        case SSH_CHANNEL_REQUEST_EXEC: w.refused("exec"); break;
        case SSH_CHANNEL_REQUEST_SUBSYSTEM: w.refused("a subsystem"); break;
        case SSH_CHANNEL_REQUEST_X11: w.refused("X11 forwarding"); break;
        default: w.refused("agent forwarding or another channel request"); break;
        }
        break;
    case SSH_REQUEST_GLOBAL:
        if (sub == SSH_GLOBAL_REQUEST_TCPIP_FORWARD) w.refused("remote port forwarding");
        break;
    default: break;   /* other log-on methods, the service request: the library's answer */
    }
    return 1;
}

}  // namespace wgs
