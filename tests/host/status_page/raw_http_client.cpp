/*
 * Speaks HTTP over a bare blocking socket so that a test decides exactly which bytes go out and
 * when any are read. Whatever arrives collects in received_ and is never dropped, so searches and
 * counts cover the whole connection. Once the peer is seen to be gone, peer_closed_ stays set and
 * read_until stops waiting.
 */
#include "raw_http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace pagetest {

raw_http_client::raw_http_client(int port, int receive_buffer) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) throw std::runtime_error("socket");
    // TCP settles its window scaling in the handshake, so the size has to be set before connect.
    if (receive_buffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The destructor does not run when a constructor throws, so the descriptor is closed by hand.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd_);
        throw std::runtime_error("connect");
    }
}

raw_http_client::~raw_http_client() {
    ::close(fd_);
}

void raw_http_client::send(std::string_view bytes) {
    if (!try_send(bytes)) throw std::runtime_error("send");
}

bool raw_http_client::try_send(std::string_view bytes) {
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL a send to a closed connection would raise SIGPIPE and end the test
        // process.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        // The kernel may take part of the bytes; the loop sends the rest.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Each extra header must bring its own CRLF, as the blank line that ends the request follows
// directly.
void raw_http_client::get(std::string_view target, std::string_view extra_headers) {
    send(std::string("GET ") + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(extra_headers) +
         "\r\n");
}

bool raw_http_client::read_until(std::string_view needle, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        // Searching before the checks below finds text that came earlier, even after a close or
        // with no time left.
        if (received_.find(needle) != std::string::npos) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (peer_closed_ || left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, and the deadline check decides.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[8192];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0)
            peer_closed_ = true;
        else
            received_.append(buf, static_cast<size_t>(n));
    }
}

// The needle holds NUL bytes, so its length is given; a plain literal would end at the first one
// and be empty, which is found at once.
bool raw_http_client::closed_within(std::chrono::milliseconds within) {
    /* A needle that never comes: reads until the close or the time is up. */
    read_until(std::string_view("\0\0never\0\0", 10), within);
    return peer_closed_;
}

size_t raw_http_client::count(std::string_view needle) const {
    size_t n = 0;
    // Stepping on by one byte counts overlapping matches: "aa" occurs twice in "aaa".
    for (size_t at = received_.find(needle); at != std::string::npos; at = received_.find(needle, at + 1)) ++n;
    return n;
}

}  // namespace pagetest
