#include "serve/control_socket.h"

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <asio/read_until.hpp>
#include <asio/steady_timer.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>
#include <fmt/format.h>

#include "runtime/host_runtime.h"

namespace wgs {

namespace {

using stream = asio::local::stream_protocol;

/* A client takes this long at most to send its request and take the answer. */
constexpr auto connection_deadline = std::chrono::seconds(5);
/* Connections served at once; beyond them a connection is closed as soon
** as it is taken from the listen queue. */
constexpr int most_open = 4;
constexpr int listen_queue = 16;

std::string user_name(uid_t uid) {
    std::array<char, 4096> buffer{};
    passwd entry{}, *found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_name;
    return std::to_string(uid);
}

/* Whether a board answers on the socket: a live one takes the connection
** at once, a stale one (its board was killed) refuses it. */
bool answers(const std::filesystem::path& path) {
    asio::io_context probe;
    stream::socket s(probe);
    asio::error_code ec;
    s.open(stream(), ec);
    if (ec) return false;
    s.non_blocking(true, ec);
    s.connect(stream::endpoint(path.string()), ec);
    return !ec || ec == asio::error::would_block || ec == asio::error::try_again;
}

void make_room_for(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (!S_ISSOCK(st.st_mode))
        throw bad_input(fmt::format("{}: expected the board's control socket, found another file; move it away",
                                    path.string()));
    if (answers(path))
        throw bad_input(fmt::format("{}: another wgserver serve runs on this data directory", path.string()));
    ::unlink(path.c_str());
}

}  // namespace

struct control_socket::connection : std::enable_shared_from_this<connection> {
    connection(stream::socket s, const control_socket& owner)
        : socket(std::move(s)), deadline(socket.get_executor()), in(control_request_bytes), owner(owner) {}

    void cut_off() {
        asio::error_code ignored;
        socket.close(ignored);
        deadline.cancel();
    }

    void serve() {
        deadline.expires_after(connection_deadline);
        deadline.async_wait([self = shared_from_this()](const asio::error_code& ec) {
            if (!ec) self->cut_off();
        });
        /* The request is read first, even one that is refused: a socket
        ** closed on unread bytes would reset the connection, and the
        ** client would never see why. */
        asio::async_read_until(socket, in, '\n', [self = shared_from_this()](const asio::error_code& ec, size_t n) {
            if (ec) {
                /* Too long a line, or a client that went or stalled. */
                if (ec != asio::error::operation_aborted && ec != asio::error::eof)
                    self->finish({2, fmt::format("control.sock: expected one request line of at most {} bytes",
                                                 control_request_bytes)});
                return;
            }
            self->answer(std::string(asio::buffers_begin(self->in.data()),
                                     asio::buffers_begin(self->in.data()) + std::ptrdiff_t(n) - 1));
        });
    }

    void answer(const std::string& line) {
        const auto peer = peer_of();
        if (!peer) return finish({2, "control.sock: cannot tell who is asking"});
        if (peer->uid != 0 && peer->uid != ::geteuid()) {
            owner.refused_(*peer);
            return finish({2, fmt::format("control.sock: refused: user {} is neither the board's user nor root",
                                          peer->name)});
        }
        const auto words = request_words(line);
        if (!words || words->empty()) return finish({2, "control.sock: expected a command as a JSON array of words"});
        owner.answer_(*words, *peer, [self = shared_from_this()](const control_answer& a) { self->finish(a); });
    }

    std::optional<control_peer> peer_of() {
        ucred cred{};
        socklen_t size = sizeof cred;
        if (::getsockopt(socket.native_handle(), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return std::nullopt;
        return control_peer{cred.uid, user_name(cred.uid)};
    }

    void finish(const control_answer& answer) {
        out = answer_line(answer);
        asio::async_write(socket, asio::buffer(out), [self = shared_from_this()](const asio::error_code&, size_t) {
            asio::error_code ignored;
            self->socket.shutdown(stream::socket::shutdown_both, ignored);
            self->cut_off();
        });
    }

    stream::socket socket;
    asio::steady_timer deadline;
    asio::streambuf in;
    std::string out;
    const control_socket& owner;
};

control_socket::control_socket(asio::io_context& io, const std::filesystem::path& data_dir, handler answer,
                               refusal refused)
    : path_(control_socket_path(data_dir)), acceptor_(io), answer_(std::move(answer)), refused_(std::move(refused)) {
    if (path_.string().size() >= sizeof(sockaddr_un::sun_path))
        throw bad_input(fmt::format("{}: the path is too long for a socket ({} bytes at most); use a shorter --data",
                                    path_.string(), sizeof(sockaddr_un::sun_path) - 1));
    make_room_for(path_);
    asio::error_code ec;
    acceptor_.open(stream(), ec);
    if (!ec) acceptor_.bind(stream::endpoint(path_.string()), ec);
    /* Owner only whatever the umask; a peer that connects before the
    ** change is still checked by its uid. */
    if (!ec && ::chmod(path_.c_str(), 0600) != 0) ec = asio::error_code(errno, asio::system_category());
    if (!ec) acceptor_.listen(listen_queue, ec);
    if (ec) {
        acceptor_.close();
        ::unlink(path_.c_str());
        throw bad_input(fmt::format("{}: cannot make the control socket: {}", path_.string(), ec.message()));
    }
}

control_socket::~control_socket() { close(); }

void control_socket::start() { accept(); }

void control_socket::accept() {
    acceptor_.async_accept([this](const asio::error_code& ec, stream::socket s) {
        if (closed_ || ec == asio::error::operation_aborted) return;
        if (!ec) {
            std::erase_if(open_, [](const auto& c) { return c.expired(); });
            if (open_.size() >= size_t(most_open)) {
                asio::error_code ignored;
                s.close(ignored);   /* a client that floods is turned away, the host goes on */
            } else {
                auto c = std::make_shared<connection>(std::move(s), *this);
                open_.push_back(c);
                c->serve();
            }
        }
        accept();
    });
}

void control_socket::close() {
    if (closed_) return;
    closed_ = true;
    asio::error_code ignored;
    acceptor_.close(ignored);
    for (const auto& c : open_)
        if (auto open = c.lock()) open->cut_off();
    ::unlink(path_.c_str());
}

}  // namespace wgs
