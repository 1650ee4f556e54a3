/*
** The sysop's status page: the page itself, its snapshot as JSON and a
** stream of server-sent events that carries each newer snapshot. One
** event-driven server thread answers every connection and a second hands
** snapshots to the streams and cuts overdue requests, so an idle or slow
** connection holds no thread. It only ever reads what the publisher
** holds, so a slow or hostile browser costs the host thread nothing.
*/
#ifndef WGS_PAGE_SERVER_H
#define WGS_PAGE_SERVER_H

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio/ip/address.hpp>

#include "status_page/event_stream.h"
#include "status_page/page_limits.h"
#include "status_page/page_settings.h"
#include "status_page/request_deadlines.h"
#include "status_page/snapshot_publisher.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace wgs::status {

/* What the host said to an action: done, or refused with its reason. */
struct page_answer {
    bool done = false;
    std::string text;
};

/* What the page asks of the host's penalties, from the server's thread:
** each may be empty. */
struct page_callers {
    std::function<bool(const asio::ip::address&)> refused;      /* true: closed at once, unanswered */
    std::function<void(const asio::ip::address&)> failed_token; /* a request without the right token */
    /* One of the sysop's actions as the console's words ("hangup", "3",
    ** "text"), carried out on the host thread; waits for its answer. */
    std::function<page_answer(const std::vector<std::string>& words)> act;
};

class page_server {
public:
    page_server(const snapshot_publisher& publisher, page_settings settings, page_limits limits = {},
                page_callers callers = {});
    ~page_server();
    page_server(const page_server&) = delete;
    page_server& operator=(const page_server&) = delete;

    /* Before start(). */
    void set_callers(page_callers callers) { callers_ = std::move(callers); }
    /* Binds, or takes `listening` (a socket bound and listening at the
    ** settings' address, which it then owns), and serves on its own
    ** threads. Throws bad_input when the address cannot be had. */
    void start(std::optional<int> listening = std::nullopt);
    /* Ends every stream and connection and joins the threads, within a
    ** second or so. */
    void stop();

    /* host:port as bound, the chosen port when 0 was asked; "[v6]:port". */
    std::string address() const;
    size_t open_streams() const;
    size_t open_connections() const;

private:
    struct request;
    struct callbacks;             /* the server library's, made to its types */
    friend struct callbacks;
    using route_handler = bool (page_server::*)(MHD_Connection* c, const request& r);
    struct route {
        const char* path;
        const char* method;
        route_handler handler;
    };
    static const route routes[];

    bool respond(MHD_Connection* c, const char* path, const char* method, const request& r);
    bool page(MHD_Connection* c, const request& r);
    bool status_json(MHD_Connection* c, const request& r);
    bool events(MHD_Connection* c, const request& r);
    bool action(MHD_Connection* c, const request& r);
    bool same_origin(MHD_Connection* c) const;
    void keep_time();

    const snapshot_publisher& publisher_;
    page_settings settings_;
    page_limits limits_;
    page_callers callers_;
    event_streams streams_;
    request_deadlines deadlines_;
    MHD_Daemon* daemon_ = nullptr;
    std::thread timekeeper_;
    std::atomic<bool> stopping_{false};
    int port_ = 0;
    std::string csrf_;     /* random per start of the server, embedded in the page */
    std::string html_;     /* the page with its CSRF token */
};

}  // namespace wgs::status

#endif
