/* A plain TCP client of 127.0.0.1 for page server tests: it reads only when
** asked, so a test can also be the client that never reads. */
#ifndef WGS_TEST_RAW_HTTP_CLIENT_H
#define WGS_TEST_RAW_HTTP_CLIENT_H

#include <chrono>
#include <string>
#include <string_view>

namespace pagetest {

class raw_http_client {
public:
    /* receive_buffer > 0: a small kernel buffer, set before connecting. */
    explicit raw_http_client(int port, int receive_buffer = 0);
    ~raw_http_client();
    raw_http_client(const raw_http_client&) = delete;
    raw_http_client& operator=(const raw_http_client&) = delete;

    void send(std::string_view bytes);
    /* As send, but false instead of throwing once the server is gone. */
    bool try_send(std::string_view bytes);
    void get(std::string_view target, std::string_view extra_headers = "");

    /* Reads until `needle` has arrived (true) or the time is up or the
    ** server closed (false). */
    bool read_until(std::string_view needle, std::chrono::milliseconds within);
    /* True when the server closed the connection within the time. */
    bool closed_within(std::chrono::milliseconds within);
    const std::string& received() const { return received_; }
    size_t count(std::string_view needle) const;

private:
    int fd_ = -1;
    std::string received_;
    bool peer_closed_ = false;
};

}  // namespace pagetest

#endif
