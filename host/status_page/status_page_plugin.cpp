#include "status_page/status_page_plugin.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace wgs::status {

namespace {

/* A clock that runs fast moves many times a second; the page is told of
** a move that changed nothing else at most this often. */
constexpr std::chrono::milliseconds clock_only_gap{200};

}  // namespace

status_page_plugin::status_page_plugin(page_settings settings, page_limits limits, std::string where)
    : server_(publisher_, std::move(settings), limits), where_(std::move(where)) {}

status_page_plugin::~status_page_plugin() {
    server_.stop();
}

void status_page_plugin::set_callers(page_callers callers) {
    server_.set_callers(std::move(callers));
}

void status_page_plugin::stop_serving() {
    server_.stop();
}

std::string status_page_plugin::address() const {
    return server_.address();
}

void status_page_plugin::started(const board_start& start) {
    status_ = std::make_unique<board_status>(start.setup, start.day_so_far);
    errno = 0;
    try {
        server_.start(start.page_socket);
    } catch (const bad_input& e) {
        /* The system's reason, as the failed bind left it. */
        const int why = errno;
        const std::string at = where_.empty() ? std::string(e.what()) : fmt::format("{}: {}", where_, e.what());
        throw bad_input(why ? fmt::format("{}: {}", at, std::strerror(why)) : at);
    }
    wgs::event e;
    e.type = event_type::http;
    e.address = server_.address();
    host_report(std::move(e));
}

void status_page_plugin::event(const wgs::event& e) {
    if (!status_)
        return;
    status_->note(e);
    news_ = true;
}

void status_page_plugin::action(const board_action& a) {
    if (a.kind != board_action_kind::clock)
        news_ = true;
}

void status_page_plugin::changed() {
    if (!status_)
        return;
    const auto now = wall_clock::now();
    if (!news_ && now - last_published_ < clock_only_gap)
        return;
    publisher_.publish(status_->snapshot());
    news_ = false;
    last_published_ = now;
}

}  // namespace wgs::status
