#include "status_page/status_page_plugin.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "runtime/option_file.h"

namespace wgs::status {

namespace {

/* A clock that runs fast moves many times a second; the page is told of
** a move that changed nothing else at most this often. */
constexpr std::chrono::milliseconds clock_only_gap{200};

constexpr const char* module_name = "QUELLANS";
constexpr const char* module_options = "quellans.mcv";
constexpr const char* bumped_user_file = "quellans.dat";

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
    setup_ = start.setup;
    tracker_ = std::make_unique<status_tracker>(start.setup.data_dir / bumped_user_file);
    errno = 0;
    try {
        server_.start();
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

/* The option file the module was given, found as its open found it, with
** the board's overrides. */
void status_page_plugin::read_guard() {
    const board_setup& s = *setup_;
    const auto file = s.config_file ? s.config_file : find_module_file(s, module_options);
    if (!file)
        return;
    auto options = option_file::load(*file);
    for (const auto& o : s.option_overrides)
        options->override_option(o.number, o.value, o.source);
    tracker_->set_guard(read_guard_settings(*options));
}

void status_page_plugin::event(const wgs::event& e) {
    if (!tracker_)
        return;
    tracker_->note(e);
    /* The module has read its options and was content with them. */
    if (e.type == event_type::load && e.module == module_name)
        read_guard();
    news_ = true;
}

void status_page_plugin::action(const board_action& a) {
    if (a.kind != board_action_kind::clock)
        news_ = true;
}

void status_page_plugin::changed() {
    if (!tracker_)
        return;
    const auto now = wall_clock::now();
    if (!news_ && now - last_published_ < clock_only_gap)
        return;
    publisher_.publish(tracker_->snapshot(host_clock(), host_board_view()));
    news_ = false;
    last_published_ = now;
}

}  // namespace wgs::status
