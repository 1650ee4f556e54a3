/*
 * Serves SSH on a loopback port from one thread that takes its connections one after another. The
 * constructor loads the host keys and binds the port before it starts the thread, which accepts a
 * socket, hands it to converse and returns for the next. Within a connection, libssh's callbacks
 * note in a conversation what the client has asked for, and the poll loop turns those notes into
 * the prompt and the answers. The callbacks run inside that loop's poll, on the same thread, so
 * the notes need no lock; the answer size, set from outside, is atomic.
 */
#include "bench/bare_ssh_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include <libssh/callbacks.h>

namespace qbench {

namespace {

struct conversation {
    ssh_channel channel = nullptr;
    bool shell = false;
    bool prompted = false;
    int lines = 0;   /* asked and not yet answered */
    // libssh keeps a pointer to this struct and not a copy, so it must live as long as the channel
    // does.
    ssh_channel_callbacks_struct channel_callbacks{};
};

int any_password(ssh_session, const char*, const char*, void*) { return SSH_AUTH_SUCCESS; }

int take_pty(ssh_session, ssh_channel, const char*, int, int, int, int, void*) { return SSH_OK; }

int take_shell(ssh_session, ssh_channel, void* self) {
    static_cast<conversation*>(self)->shell = true;
    return SSH_OK;
}

int take_data(ssh_session, ssh_channel, void* data, uint32_t len, int, void* self) {
    const char* bytes = static_cast<const char*>(data);
    // Counting CRs gives two answers to a packet holding two lines, and one to a line split over
    // two packets, once its CR comes. Returning the full length tells libssh that nothing is left
    // to offer again.
    static_cast<conversation*>(self)->lines += int(std::count(bytes, bytes + len, '\r'));
    return int(len);
}

ssh_channel open_session(ssh_session session, void* self) {
    auto& c = *static_cast<conversation*>(self);
    // One channel a connection: a null return refuses a second one, even after the first has
    // closed.
    if (c.channel) return nullptr;
    c.channel = ssh_channel_new(session);
    if (!c.channel) return nullptr;
    ssh_callbacks_init(&c.channel_callbacks);
    c.channel_callbacks.userdata = &c;
    c.channel_callbacks.channel_pty_request_function = &take_pty;
    c.channel_callbacks.channel_shell_request_function = &take_shell;
    c.channel_callbacks.channel_data_function = &take_data;
    ssh_set_channel_callbacks(c.channel, &c.channel_callbacks);
    return c.channel;
}

}  // namespace

bare_ssh_server::bare_ssh_server(const std::vector<std::filesystem::path>& host_keys)
    : listener_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), bind_(ssh_bind_new()) {
    if (listener_ < 0 || !bind_) throw std::runtime_error("cannot make the bare SSH server");
    // Keeps libssh from applying the machine's own SSH server configuration on top of what is set
    // here.
    const bool no = false;
    ssh_bind_options_set(bind_, SSH_BIND_OPTIONS_PROCESS_CONFIG, &no);
    for (const auto& file : host_keys)
        if (ssh_bind_options_set(bind_, SSH_BIND_OPTIONS_HOSTKEY, file.c_str()) != SSH_OK)
            throw std::runtime_error("the bare SSH server cannot read " + file.string());
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size) != 0)
        throw std::runtime_error("the bare SSH server cannot listen");
    // The port was bound as 0, so the number the system chose is known only from getsockname,
    // which wrote it into the address.
    port_ = ntohs(at.sin_port);
    // Started last: serve uses the listener and the bind at once, and a throw after this point
    // would destroy a joinable thread and end the program.
    thread_ = std::thread([this] { serve(); });
}

bare_ssh_server::~bare_ssh_server() {
    /* Wakes the accept the thread waits in; it then sees the listener gone. */
    shutdown(listener_, SHUT_RDWR);
    // Joined before the close, so the thread cannot accept on a descriptor number already given to
    // something else. A conversation still open holds the join until its client leaves.
    thread_.join();
    close(listener_);
    ssh_bind_free(bind_);
}

void bare_ssh_server::serve() {
    for (;;) {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        converse(fd);
    }
}

void bare_ssh_server::converse(int fd) {
    const int one = 1;
    // Small answers go out at once instead of waiting for the client to acknowledge earlier ones,
    // a wait that would show in the timings.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ssh_session session = ssh_new();
    if (!session) {
        close(fd);
        return;
    }
    conversation c;
    ssh_server_callbacks_struct callbacks{};
    ssh_callbacks_init(&callbacks);
    callbacks.userdata = &c;
    callbacks.auth_password_function = &any_password;
    callbacks.channel_open_request_session_function = &open_session;
    ssh_event event = nullptr;
    if (ssh_bind_accept_fd(bind_, session, fd) == SSH_OK) {
        ssh_set_server_callbacks(session, &callbacks);
        ssh_set_auth_methods(session, SSH_AUTH_METHOD_PASSWORD);
        if (ssh_handle_key_exchange(session) == SSH_OK && (event = ssh_event_new()) != nullptr) {
            ssh_event_add_session(event, session);
            for (;;) {
                if (ssh_event_dopoll(event, 1000) == SSH_ERROR) break;
                if (ssh_get_status(session) & (SSH_CLOSED | SSH_CLOSED_ERROR)) break;
                if (c.channel && (ssh_channel_is_eof(c.channel) || ssh_channel_is_closed(c.channel))) break;
                if (c.shell && !c.prompted) {
                    c.prompted = true;
                    ssh_channel_write(c.channel, "> ", 2);
                }
                for (; c.lines > 0; c.lines--) {
                    // Read anew for each line, so a new size holds from the next answer. A size of
                    // 10 gives eight x and the prompt; 0 or 1 is raised to 2, without which the
                    // unsigned subtraction would wrap to a huge length.
                    const std::string answer = std::string(std::max<size_t>(answer_, 2) - 2, 'x') + "> ";
                    ssh_channel_write(c.channel, answer.data(), uint32_t(answer.size()));
                }
            }
            // The event refers to the session, so it lets go of it before the session is freed
            // below.
            ssh_event_remove_session(event, session);
            ssh_event_free(event);
        }
    } else {
        // Once accepted, the descriptor belongs to the session; here it was not, so it is closed
        // by hand.
        close(fd);
    }
    ssh_disconnect(session);
    ssh_free(session);
}

}  // namespace qbench
