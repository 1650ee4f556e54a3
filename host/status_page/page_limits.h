/*
** How much of the machine the status page's server may take, whoever
** calls it: connections, streams, and how long a client may keep a
** connection without giving a whole request or taking its answer.
*/
#ifndef WGS_PAGE_LIMITS_H
#define WGS_PAGE_LIMITS_H

#include <chrono>
#include <cstddef>

namespace wgs::status {

struct page_limits {
    size_t connections = 128;         /* open at once, from everyone; more are closed at once */
    size_t per_address = 8;           /* open at once from one address; more are closed at once */
    size_t event_streams = 16;        /* open /events streams; more are answered 503 at once */
    std::chrono::milliseconds request_deadline{5000};  /* for a whole request, body included */
    std::chrono::milliseconds io_timeout{5000};  /* a client that neither sends nor takes for this long is dropped */
    std::chrono::milliseconds least_gap{100};    /* between two snapshots on one stream */
    std::chrono::milliseconds heartbeat{10000};  /* a comment on a quiet stream finds a vanished client */
    int send_buffer = 64 * 1024;      /* bytes the kernel queues for one client */
};

}  // namespace wgs::status

#endif
