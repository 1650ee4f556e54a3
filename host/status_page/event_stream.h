/*
** The /events streams: each snapshot newer than the last one a stream
** sent, as a server-sent event, never two closer than the least gap. A
** stream holds no queue: a client that falls behind gets the latest board
** and skips what it missed. A stream with nothing to send is suspended,
** so it holds no thread and its server passes it by; one whose client
** stops reading fills its socket and times out.
*/
#ifndef WGS_EVENT_STREAM_H
#define WGS_EVENT_STREAM_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

#include "status_page/page_limits.h"
#include "status_page/snapshot_publisher.h"

struct MHD_Connection;
struct MHD_Response;

namespace wgs::status {

/* "id: VERSION\ndata: JSON\n\n" */
std::string event_frame(const board_snapshot& s);

class event_streams {
public:
    using clock = std::chrono::steady_clock;

    event_streams(const snapshot_publisher& publisher, const page_limits& limits);
    ~event_streams();
    event_streams(const event_streams&) = delete;
    event_streams& operator=(const event_streams&) = delete;

    /* The server's thread: a response that streams to `connection` from
    ** the latest snapshot on, or null when every stream is taken. */
    MHD_Response* open(MHD_Connection* connection);

    /* One thread, over and over: waits until `until` at most for a newer
    ** snapshot and hands it to every stream, or a heartbeat when due. */
    void step(clock::time_point until);

    /* Ends every stream once what it is sending is sent, and waits for
    ** them to close, `within` at most. None is suspended after it. */
    void end(std::chrono::milliseconds within);

    size_t open_count() const;

private:
    struct frame {
        uint64_t version;             /* 0: a heartbeat */
        std::string text;
    };
    using frame_ptr = std::shared_ptr<const frame>;
    struct stream;

    static ssize_t read(void* cls, uint64_t pos, char* buf, size_t max);
    static void release(void* cls);
    void hand(const frame_ptr& f);

    const snapshot_publisher& publisher_;
    page_limits limits_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<stream>> streams_;
    bool ending_ = false;
    uint64_t seen_ = 0;                               /* the stepping thread's own */
    clock::time_point last_handed_ = clock::now();    /* the stepping thread's own */
};

}  // namespace wgs::status

#endif
