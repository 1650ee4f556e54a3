#include "status_page/page_server.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <thread>

#include <fmt/format.h>
#include <httplib.h>

#include "runtime/host_runtime.h"
#include "status_page/bounded_task_queue.h"
#include "status_page/event_stream.h"
#include "status_page/page_html.h"
#include "status_page/snapshot_json.h"

namespace wgs::status {

namespace {

/* Nothing the page needs comes from anywhere but this server, and it takes
** no frame, form or plug-in: an injected tag could fetch or run nothing. */
constexpr const char* page_policy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'; "
    "img-src data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

constexpr size_t longest_request_body = 1024;

timeval as_timeval(std::chrono::milliseconds ms) {
    return {static_cast<time_t>(ms.count() / 1000), static_cast<suseconds_t>(ms.count() % 1000 * 1000)};
}

/* Set on the listening socket; every accepted socket inherits them, so a
** send to a client that stopped reading fails after the io timeout and the
** kernel queues a bounded amount for him. */
httplib::SocketOptions socket_options(const page_limits& limits) {
    return [limits](int sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &limits.send_buffer, sizeof limits.send_buffer);
        const timeval timeout = as_timeval(limits.io_timeout);
        setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    };
}

std::string shown_address(const std::string& host, int port) {
    return host.find(':') == std::string::npos ? fmt::format("{}:{}", host, port) : fmt::format("[{}]:{}", host, port);
}

}  // namespace

page_server::page_server(const snapshot_publisher& publisher, page_settings settings, page_limits limits)
    : publisher_(publisher), settings_(std::move(settings)), limits_(limits),
      server_(std::make_unique<httplib::Server>()) {}

page_server::~page_server() {
    stop();
}

void page_server::route() {
    auto& s = *server_;
    const auto workers = limits_.workers, waiting = limits_.waiting;
    s.new_task_queue = [workers, waiting] { return new bounded_task_queue(workers, waiting); };
    s.set_socket_options(socket_options(limits_));
    s.set_read_timeout(std::chrono::duration_cast<std::chrono::microseconds>(limits_.io_timeout));
    s.set_write_timeout(std::chrono::duration_cast<std::chrono::microseconds>(limits_.io_timeout));
    /* Also how long a connection may wait before its first request: whole seconds. */
    s.set_keep_alive_timeout(std::max<time_t>(1, (limits_.io_timeout.count() + 999) / 1000));
    s.set_payload_max_length(longest_request_body);
    s.set_default_headers({{"Cache-Control", "no-store"},
                           {"X-Content-Type-Options", "nosniff"},
                           {"Referrer-Policy", "no-referrer"}});

    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (!settings_.token ||
            carries_token(req.get_header_value("Authorization"), req.get_param_value("token"), *settings_.token))
            return httplib::Server::HandlerResponse::Unhandled;
        res.status = 401;
        res.set_header("WWW-Authenticate", "Bearer");
        res.set_content("401: this page needs its token\n", "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    });

    s.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Security-Policy", page_policy);
        res.set_content(std::string(status_page_html()), "text/html; charset=utf-8");
    });
    s.Get("/status.json", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(snapshot_json(*publisher_.latest()), "application/json");
    });
    s.Get("/events", [this](const httplib::Request&, httplib::Response& res) {
        auto slot = stream_slot::take(streams_, limits_.event_streams);
        if (!slot) {
            res.status = 503;
            res.set_header("Retry-After", "5");
            res.set_content("503: every event stream is taken\n", "text/plain; charset=utf-8");
            return;
        }
        auto stream = std::make_shared<event_stream>(publisher_, limits_, stopping_, std::move(slot));
        res.set_chunked_content_provider("text/event-stream", [stream](size_t, httplib::DataSink& sink) {
            return stream->step(sink);
        });
    });
}

void page_server::start() {
    route();
    const auto& a = settings_;
    port_ = a.port == 0 ? server_->bind_to_any_port(a.host) : (server_->bind_to_port(a.host, a.port) ? a.port : -1);
    if (port_ <= 0)
        throw bad_input(fmt::format("the status page cannot listen on {}", shown_address(a.host, a.port)));
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    /* stop() is only heard once the server runs. */
    for (int i = 0; i < 5000 && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void page_server::stop() {
    if (!thread_.joinable())
        return;
    stopping_ = true;
    server_->stop();
    thread_.join();
}

std::string page_server::address() const {
    return shown_address(settings_.host, port_);
}

size_t page_server::open_streams() const {
    return streams_;
}

}  // namespace wgs::status
