/*
 * Serves the status page over HTTP with libmicrohttpd. The library's thread runs the static
 * callbacks, which collect a request's body, then check its token and pass it to the handler of
 * its route. A second thread steps the event streams and cuts overdue requests. The callbacks read
 * the settings, the callers and the page's text without a lock, so these are fixed before start().
 * Shutting down has an order too: the second thread is joined, the streams are ended, and only
 * then is the library's server stopped.
 */
#include "status_page/page_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <microhttpd.h>

#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include "runtime/host_runtime.h"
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

/* How often the time keeper looks for overdue requests and ended streams. */
constexpr std::chrono::milliseconds tick{250};

// A colon in the host marks an IPv6 address, which needs brackets to keep the port apart: "::1"
// and 8080 give "[::1]:8080".
std::string shown_address(const std::string& host, int port) {
    return host.find(':') == std::string::npos ? fmt::format("{}:{}", host, port) : fmt::format("[{}]:{}", host, port);
}

/* Every answer says the same about caching, sniffing and referrers. */
MHD_Response* with_page_headers(MHD_Response* r, const char* content_type) {
    // Null passes through, so a caller can wrap the creating call directly and leave the check to
    // queue().
    if (r) {
        MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, content_type);
        MHD_add_response_header(r, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
        MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
        MHD_add_response_header(r, "Referrer-Policy", "no-referrer");
    }
    return r;
}

// The body is copied because callers pass temporaries, such as the result of fmt::format(), that
// are gone before the library sends them.
MHD_Response* text(std::string_view body, const char* content_type = "text/plain; charset=utf-8") {
    return with_page_headers(
        MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY),
        content_type);
}

// Takes over the caller's reference to `r`, whether or not queueing works: the library holds its
// own reference while it sends. False, also for a null response, becomes MHD_NO in answer(), on
// which the library closes the connection.
bool queue(MHD_Connection* c, unsigned status, MHD_Response* r) {
    if (!r)
        return false;
    const bool queued = MHD_queue_response(c, status, r) == MHD_YES;
    MHD_destroy_response(r);
    return queued;
}

/* An answer after which the connection is closed, so that a refused
** client holds nothing. */
bool refuse(MHD_Connection* c, unsigned status, std::string_view body) {
    MHD_Response* r = text(body);
    if (r)
        MHD_add_response_header(r, MHD_HTTP_HEADER_CONNECTION, "close");
    return queue(c, status, r);
}

// A missing value and an empty one look the same. The view points into the library's memory for
// this request, so it must not be kept beyond it.
std::string_view value_of(MHD_Connection* c, MHD_ValueKind kind, const char* key) {
    const char* v = MHD_lookup_connection_value(c, kind, key);
    return v ? std::string_view(v) : std::string_view();
}

/* A body said to be too long is refused before it is read. */
bool announces_long_body(std::string_view content_length) {
    // 1024 passes and 1025 does not; a number too large for size_t counts as long. A missing or
    // unreadable length gives false, and answer() then counts the bytes as they come.
    size_t n = 0;
    const auto [end, error] = std::from_chars(content_length.begin(), content_length.end(), n);
    return error == std::errc::result_out_of_range || (error == std::errc() && n > longest_request_body);
}

asio::ip::address address_of(const sockaddr& a) {
    if (a.sa_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
        asio::ip::address_v6::bytes_type bytes;
        std::memcpy(bytes.data(), &v6.sin6_addr, bytes.size());
        return asio::ip::address_v6(bytes, v6.sin6_scope_id);
    }
    // The socket address is in network byte order, while address_v4 takes its number in the
    // host's.
    return asio::ip::address_v4(ntohl(reinterpret_cast<const sockaddr_in&>(a).sin_addr.s_addr));
}

// Only numeric addresses are taken, no names. Any other host leaves the family at zero, which is
// AF_UNSPEC, and start() then throws instead of starting a server.
sockaddr_storage listening_address(const page_settings& s) {
    sockaddr_storage a{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
    if (inet_pton(AF_INET, s.host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(s.port);
    } else if (inet_pton(AF_INET6, s.host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(s.port);
    }
    return a;
}

/* The page's own CSRF token: 32 random bytes as hex. */
std::string fresh_csrf() {
    // sodium_init() gives 1 when it was already done, so only a negative result is a failure.
    if (sodium_init() < 0)
        throw bad_input("the status page cannot start: the random source is not ready");
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char hex[2 * sizeof bytes + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

/* The page's script reads whether it may act, and with what CSRF token,
** from its head; the token is hex, so it needs no escaping. */
std::string page_with_csrf(std::string_view html, const std::string& csrf, bool actions) {
    // The tags go right behind the first plain head tag; a document without one comes back
    // unchanged.
    std::string page(html);
    const std::string head = "<head>";
    const auto at = page.find(head);
    if (at != std::string::npos)
        page.insert(at + head.size(), fmt::format("\n<meta name=\"page-csrf\" content=\"{}\">\n"
                                                  "<meta name=\"page-actions\" content=\"{}\">",
                                                  csrf, actions ? "on" : "off"));
    return page;
}

/* A field of an action's form as text; a line may come as a number. */
std::optional<std::string> field(const nlohmann::json& form, const char* key) {
    // A line of 3 and a line of "3" both give "3". A missing field, a negative number, a fraction
    // or any other type gives none.
    const auto it = form.find(key);
    if (it == form.end())
        return std::nullopt;
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_number_unsigned())
        return std::to_string(it->get<uint64_t>());
    return std::nullopt;
}

/* The console's words for an action of the page, or none when the form
** names no action the page offers. */
std::optional<std::vector<std::string>> console_words(const nlohmann::json& form) {
    const std::string what = field(form, "action").value_or("");
    const std::optional<std::string> text = field(form, "text");
    if (what == "hangup") {
        std::vector<std::string> words{what, field(form, "line").value_or("")};
        if (text && !text->empty())
            words.push_back(*text);
        return words;
    }
    if (what == "send")
        return std::vector<std::string>{what, field(form, "line").value_or(""), text.value_or("")};
    if (what == "broadcast")
        return std::vector<std::string>{what, text.value_or("")};
    if (what == "lift")
        return std::vector<std::string>{what, field(form, "user").value_or("")};
    return std::nullopt;
}

}  // namespace

// What answer() gathers between its calls for one request. It is made on the first call, hangs on
// the library's state pointer and is deleted in completed().
struct page_server::request {
    bool too_long = false;
    std::string body;
};

// The `cls` of each callback is the page_server that start() registered, so the server must
// outlive the library's daemon.
struct page_server::callbacks {
    static MHD_Result accept_policy(void* cls, const sockaddr* addr, socklen_t) {
        const auto& refused = static_cast<page_server*>(cls)->callers_.refused;
        return refused && refused(address_of(*addr)) ? MHD_NO : MHD_YES;
    }

    /* Called when the head is in, for each piece of body, and once more
    ** when the request is whole, which is when it is answered. */
    static MHD_Result answer(void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
                             const char* upload, size_t* upload_size, void** state) {
        auto& self = *static_cast<page_server*>(cls);
        // The first call comes with the head alone. Returning without a queued answer makes the
        // library read on; queueing a refusal here spares it the body.
        if (!*state) {
            *state = new request;
            if (announces_long_body(value_of(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH)))
                return refuse(c, MHD_HTTP_CONTENT_TOO_LARGE, "413: a request's body is 1 KiB at most\n") ? MHD_YES
                                                                                                      : MHD_NO;
            return MHD_YES;
        }
        auto& r = *static_cast<request*>(*state);
        // The library takes no answer in the middle of an upload, so a body that grows too long is
        // still read to its end, but no longer stored. This also catches a chunked body, which
        // announces no length: with 1000 bytes held, a piece of 25 sets too_long, and the flag
        // stays set.
        if (*upload_size != 0) {
            r.too_long = r.too_long || r.body.size() + *upload_size > longest_request_body;
            if (!r.too_long)
                r.body.append(upload, *upload_size);
            *upload_size = 0;
            // The zero left in *upload_size tells the library that the whole piece was consumed.
            return MHD_YES;
        }
        self.deadlines_.received(c);
        if (r.too_long)
            return refuse(c, MHD_HTTP_CONTENT_TOO_LARGE, "413: a request's body is 1 KiB at most\n") ? MHD_YES : MHD_NO;
        return self.respond(c, url, method, r) ? MHD_YES : MHD_NO;
    }

    // Runs however the request ended, a broken connection included, so this is the one place that
    // frees its state.
    static void completed(void* cls, MHD_Connection* c, void** state, MHD_RequestTerminationCode) {
        delete static_cast<request*>(*state);
        *state = nullptr;
        static_cast<page_server*>(cls)->deadlines_.answered(c);
    }

    static void connection_changed(void* cls, MHD_Connection* c, void**, MHD_ConnectionNotificationCode what) {
        auto& self = *static_cast<page_server*>(cls);
        if (what == MHD_CONNECTION_NOTIFY_CLOSED) {
            self.deadlines_.closed(c);
            return;
        }
        // A bounded send buffer makes a client that stops reading hold up the sending soon, so
        // that the library's timeout can drop it.
        const int fd = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD)->connect_fd;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &self.limits_.send_buffer, sizeof self.limits_.send_buffer);
        self.deadlines_.opened(c, fd);
    }
};

/* A further route, a POST with a small form say, is one more line. */
const page_server::route page_server::routes[] = {
    {"/", MHD_HTTP_METHOD_GET, &page_server::page},
    {"/status.json", MHD_HTTP_METHOD_GET, &page_server::status_json},
    {"/events", MHD_HTTP_METHOD_GET, &page_server::events},
    {"/action", MHD_HTTP_METHOD_POST, &page_server::action},
};

// The members are initialized in the order of their declaration, which this list relies on: the
// limits come before the streams and deadlines, and csrf_ before html_, which embeds it. The token
// is read from settings_ because the parameter has been moved from by then.
page_server::page_server(const snapshot_publisher& publisher, page_settings settings, page_limits limits,
                         page_callers callers)
    : publisher_(publisher), settings_(std::move(settings)), limits_(limits), callers_(std::move(callers)),
      streams_(publisher_, limits_), deadlines_(limits_.request_deadline), csrf_(fresh_csrf()),
      html_(page_with_csrf(status_page_html(), csrf_, settings_.token.has_value())) {}

// Needed even after a plain return from start(): destroying a thread that is still joinable would
// terminate the process.
page_server::~page_server() {
    stop();
}

// The token is checked before the path, so a caller without it gets the same 401 for every path,
// known or not. When the settings hold no token, requests go straight to the routes.
bool page_server::respond(MHD_Connection* c, const char* path, const char* method, const request& r) {
    if (settings_.token &&
        !carries_token(value_of(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION),
                       value_of(c, MHD_GET_ARGUMENT_KIND, "token"), *settings_.token)) {
        if (callers_.failed_token)
            callers_.failed_token(address_of(*MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS)->client_addr));
        MHD_Response* res = text("401: this page needs its token\n");
        if (res)
            MHD_add_response_header(res, MHD_HTTP_HEADER_WWW_AUTHENTICATE, "Bearer");
        return queue(c, MHD_HTTP_UNAUTHORIZED, res);
    }
    /* A HEAD is answered as its GET, without the body. */
    const std::string_view asked = std::strcmp(method, MHD_HTTP_METHOD_HEAD) == 0 ? MHD_HTTP_METHOD_GET : method;
    std::string allowed;
    for (const route& to : routes) {
        if (std::strcmp(to.path, path) != 0)
            continue;
        if (asked == to.method)
            return (this->*to.handler)(c, r);
        // The path matched but not the method, so the method is noted for the Allow header. A GET
        // of /action ends with "405: /action takes POST only"; if nothing was noted, the path is
        // unknown and the answer is 404.
        allowed += allowed.empty() ? to.method : fmt::format(", {}", to.method);
    }
    if (allowed.empty())
        return queue(c, MHD_HTTP_NOT_FOUND, text("404: no such page\n"));
    MHD_Response* res = text(fmt::format("405: {} takes {} only\n", path, allowed));
    if (res)
        MHD_add_response_header(res, MHD_HTTP_HEADER_ALLOW, allowed.c_str());
    return queue(c, MHD_HTTP_METHOD_NOT_ALLOWED, res);
}

bool page_server::page(MHD_Connection* c, const request&) {
    // The library sends straight from html_ without a copy, so html_ must not change while the
    // server runs. It is set in the constructor only, and stop() ends the server before it is
    // destroyed.
    MHD_Response* r = with_page_headers(
        MHD_create_response_from_buffer(html_.size(), const_cast<char*>(html_.data()), MHD_RESPMEM_PERSISTENT),
        "text/html; charset=utf-8");
    if (r)
        MHD_add_response_header(r, "Content-Security-Policy", page_policy);
    return queue(c, MHD_HTTP_OK, r);
}

bool page_server::status_json(MHD_Connection* c, const request&) {
    return queue(c, MHD_HTTP_OK, text(snapshot_json(*publisher_.latest()), "application/json"));
}

bool page_server::events(MHD_Connection* c, const request&) {
    MHD_Response* r = streams_.open(c);
    // The connection is closed after the 503, so a client waiting for a stream does not use up one
    // of the limited connections.
    if (!r) {
        MHD_Response* busy = text("503: every event stream is taken\n");
        if (busy) {
            MHD_add_response_header(busy, MHD_HTTP_HEADER_RETRY_AFTER, "5");
            MHD_add_response_header(busy, MHD_HTTP_HEADER_CONNECTION, "close");
        }
        return queue(c, MHD_HTTP_SERVICE_UNAVAILABLE, busy);
    }
    return queue(c, MHD_HTTP_OK, with_page_headers(r, "text/event-stream"));
}

/* A browser names the page an action came from in Origin (or, failing
** that, Referer); another site's page cannot name this one. */
bool page_server::same_origin(MHD_Connection* c) const {
    const std::string_view host = value_of(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
    const std::string own = "http://" + address();
    const std::string asked = host.empty() ? own : "http://" + std::string(host);
    const std::string_view origin = value_of(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_ORIGIN);
    if (!origin.empty())
        return origin == own || origin == asked;
    const std::string_view referer = value_of(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_REFERER);
    // The slash belongs to the comparison: without it, a base ending in :80 would also match a
    // page at :8080.
    const auto from = [&](const std::string& base) { return referer.substr(0, base.size() + 1) == base + "/"; };
    return !referer.empty() && (from(own) || from(asked));
}

bool page_server::action(MHD_Connection* c, const request& r) {
    if (!settings_.token || !callers_.act)
        return refuse(c, MHD_HTTP_FORBIDDEN, "403: the page is read-only: the board file gives it no token_file\n");
    if (!same_origin(c))
        return refuse(c, MHD_HTTP_FORBIDDEN, "403: an action is taken only from the page's own address\n");
    // Text that is no JSON gives a discarded value instead of an exception. That is no object, so
    // it has no CSRF token and ends in the 403 below.
    const auto form = nlohmann::json::parse(r.body, nullptr, false);
    const std::optional<std::string> csrf = form.is_object() ? field(form, "csrf") : std::nullopt;
    // The sizes must be equal first, because sodium_memcmp() reads csrf_.size() bytes from both
    // sides; it takes the same time wherever they differ.
    if (!csrf || csrf->size() != csrf_.size() || sodium_memcmp(csrf->data(), csrf_.data(), csrf_.size()) != 0)
        return refuse(c, MHD_HTTP_FORBIDDEN, "403: the action lacks the page's CSRF token; load the page again\n");
    const auto words = console_words(form);
    if (!words)
        return refuse(c, MHD_HTTP_BAD_REQUEST, "400: expected an action: hangup, send, broadcast or lift\n");
    // This runs on the library's one thread and waits for the host, so no other connection is
    // served until the answer is there.
    const page_answer answer = callers_.act(*words);
    return queue(c, answer.done ? MHD_HTTP_OK : MHD_HTTP_BAD_REQUEST, text(answer.text + "\n"));
}

void page_server::keep_time() {
    while (!stopping_) {
        // step() returns after a tick at the latest, which bounds both how late an overdue request
        // is cut and how long stop() waits to join this thread.
        streams_.step(std::chrono::steady_clock::now() + tick);
        deadlines_.cut_overdue(std::chrono::steady_clock::now());
    }
}

void page_server::start(std::optional<int> listening) {
    const sockaddr_storage at = listening_address(settings_);
    // The library counts its timeout in whole seconds and takes 0 as no timeout at all, so this
    // rounds up and gives at least 1: 5000 ms become 5, 5001 ms become 6.
    const auto whole_seconds = [](std::chrono::milliseconds ms) {
        return static_cast<unsigned>(std::max<long long>(1, (ms.count() + 999) / 1000));
    };
    // The options are variadic, so each value must have exactly the type the library reads, hence
    // the casts. Suspending must be allowed here for the event streams to use it.
    if (at.ss_family != AF_UNSPEC)
        daemon_ = MHD_start_daemon(
            MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_SUSPEND_RESUME | (at.ss_family == AF_INET6 ? MHD_USE_IPv6 : 0),
            settings_.port, &callbacks::accept_policy, this, &callbacks::answer, this,
            MHD_OPTION_SOCK_ADDR, reinterpret_cast<const sockaddr*>(&at),
            /* The server binds its own unless it is given one. */
            MHD_OPTION_LISTEN_SOCKET, listening.value_or(MHD_INVALID_SOCKET),
            MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(limits_.connections),
            MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<unsigned>(limits_.per_address),
            MHD_OPTION_CONNECTION_TIMEOUT, whole_seconds(limits_.io_timeout),
            MHD_OPTION_NOTIFY_COMPLETED, &callbacks::completed, this,
            MHD_OPTION_NOTIFY_CONNECTION, &callbacks::connection_changed, this,
            MHD_OPTION_END);
    if (!daemon_)
        throw bad_input(fmt::format("the status page cannot {} {}",
                                    listening ? "serve the socket passed for" : "listen on",
                                    shown_address(settings_.host, settings_.port)));
    // Read back because port 0 lets the system choose one; address() and the origin check need the
    // real port.
    port_ = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT)->port;
    timekeeper_ = std::thread([this] { keep_time(); });
}

// Does nothing if the server never started or has already stopped. The time keeper is joined
// first, so no step() runs beside end(), and the library's server still runs during end() so that
// the streams can close. stopping_ stays set, so a stopped server is not to be started again.
void page_server::stop() {
    if (!daemon_)
        return;
    stopping_ = true;
    timekeeper_.join();
    /* None may be suspended when the server stops. */
    streams_.end(std::chrono::seconds(1));
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
}

std::string page_server::address() const {
    return shown_address(settings_.host, port_);
}

size_t page_server::open_streams() const {
    return streams_.open_count();
}

size_t page_server::open_connections() const {
    return deadlines_.open();
}

}  // namespace wgs::status
