/*
** The page server's whole-request deadline. A connection must deliver each
** request whole, body included, within the allowance: from its opening for
** the first and from the end of the last answer for the next. Counting
** from there rather than from each read is what stops a client that sends
** a byte a second. An overdue connection is shut down, which its server
** then sees as the client's end and closes.
*/
#ifndef WGS_REQUEST_DEADLINES_H
#define WGS_REQUEST_DEADLINES_H

#include <chrono>
#include <cstddef>
#include <mutex>
#include <unordered_map>

namespace wgs::status {

class request_deadlines {
public:
    using clock = std::chrono::steady_clock;

    explicit request_deadlines(std::chrono::milliseconds allowance) : allowance_(allowance) {}

    /* The server's thread, for `connection`, whose socket is `fd` until
    ** closed() returns: the socket is only ever shut down before that. */
    void opened(const void* connection, int fd);
    void closed(const void* connection);
    /* The whole request is in: no deadline while it is answered. */
    void received(const void* connection);
    /* The answer is over: the next request's allowance starts. */
    void answered(const void* connection);

    /* Any thread: shuts down each connection past its deadline; how many. */
    size_t cut_overdue(clock::time_point now);
    size_t open() const;

private:
    struct connection_entry {
        int fd;
        bool waiting;                 /* for a request, by the deadline */
        clock::time_point deadline;
    };

    std::chrono::milliseconds allowance_;
    mutable std::mutex mutex_;
    std::unordered_map<const void*, connection_entry> connections_;
};

}  // namespace wgs::status

#endif
