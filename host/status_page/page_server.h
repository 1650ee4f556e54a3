/*
** The sysop's status page, served on threads of its own: the page itself,
** its snapshot as JSON and a stream of server-sent events that carries
** each newer snapshot. It only ever reads what the publisher holds, so a
** slow or hostile browser costs the host thread nothing.
*/
#ifndef WGS_PAGE_SERVER_H
#define WGS_PAGE_SERVER_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

#include "status_page/page_settings.h"
#include "status_page/snapshot_publisher.h"

namespace httplib {
class Server;
}

namespace wgs::status {

struct page_limits {
    size_t workers = 8;               /* threads serving requests; streams hold one each */
    size_t waiting = 8;               /* accepted connections waiting for a worker */
    size_t event_streams = 4;         /* open /events streams; more are answered 503 */
    std::chrono::milliseconds io_timeout{5000};  /* a client that neither sends nor takes for this long is dropped */
    std::chrono::milliseconds least_gap{100};    /* between two snapshots on one stream */
    std::chrono::milliseconds heartbeat{10000};  /* a comment on a quiet stream finds a vanished client */
    int send_buffer = 64 * 1024;      /* bytes the kernel queues for one client */
};

class page_server {
public:
    page_server(const snapshot_publisher& publisher, page_settings settings, page_limits limits = {});
    ~page_server();
    page_server(const page_server&) = delete;
    page_server& operator=(const page_server&) = delete;

    /* Binds, then serves on its own threads. Throws bad_input when the
    ** address cannot be bound. */
    void start();
    /* Ends every stream and connection and joins the threads; bounded by
    ** the io timeout. */
    void stop();

    /* host:port as bound, the chosen port when 0 was asked; "[v6]:port". */
    std::string address() const;
    size_t open_streams() const;

private:
    void route();

    const snapshot_publisher& publisher_;
    page_settings settings_;
    page_limits limits_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<size_t> streams_{0};
    std::atomic<bool> stopping_{false};
};

}  // namespace wgs::status

#endif
