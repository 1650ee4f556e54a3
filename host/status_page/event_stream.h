/*
** One /events stream: each snapshot newer than the last one sent, as a
** server-sent event, never two closer than the least gap. A stream holds
** no queue of its own: a client that falls behind gets the latest board
** and skips what it missed, and one that stops reading fills its socket
** and is dropped when a write times out.
*/
#ifndef WGS_EVENT_STREAM_H
#define WGS_EVENT_STREAM_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include <httplib.h>

#include "status_page/page_server.h"

namespace wgs::status {

/* "id: VERSION\ndata: JSON\n\n" */
std::string event_frame(const board_snapshot& s);

/* A place among the open streams, held for the stream's life. */
class stream_slot {
public:
    /* Null when every place is taken. */
    static std::shared_ptr<stream_slot> take(std::atomic<size_t>& open, size_t most);
    ~stream_slot();
    stream_slot(const stream_slot&) = delete;
    stream_slot& operator=(const stream_slot&) = delete;

private:
    explicit stream_slot(std::atomic<size_t>& open) : open_(open) {}
    std::atomic<size_t>& open_;
};

class event_stream {
public:
    event_stream(const snapshot_publisher& publisher, const page_limits& limits, const std::atomic<bool>& stopping,
                 std::shared_ptr<stream_slot> slot);

    /* One step of the stream: waits a short while, writes what is due.
    ** False ends the stream. */
    bool step(httplib::DataSink& sink);

private:
    using clock = std::chrono::steady_clock;

    const snapshot_publisher& publisher_;
    page_limits limits_;
    const std::atomic<bool>& stopping_;
    std::shared_ptr<stream_slot> slot_;
    uint64_t seen_ = 0;
    bool started_ = false;
    clock::time_point last_sent_{}, last_written_{};
};

}  // namespace wgs::status

#endif
