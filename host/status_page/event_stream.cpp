#include "status_page/event_stream.h"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "status_page/snapshot_json.h"

namespace wgs::status {

namespace {

/* How long one step waits for news: short, so that a stopping server is
** not kept waiting. */
constexpr std::chrono::milliseconds step_wait{250};

bool write(httplib::DataSink& sink, const std::string& text) {
    return sink.is_writable() && sink.write(text.data(), text.size());
}

}  // namespace

std::string event_frame(const board_snapshot& s) {
    return fmt::format("id: {}\ndata: {}\n\n", s.version, snapshot_json(s));
}

std::shared_ptr<stream_slot> stream_slot::take(std::atomic<size_t>& open, size_t most) {
    size_t now = open.load();
    do {
        if (now >= most)
            return nullptr;
    } while (!open.compare_exchange_weak(now, now + 1));
    return std::shared_ptr<stream_slot>(new stream_slot(open));
}

stream_slot::~stream_slot() {
    --open_;
}

event_stream::event_stream(const snapshot_publisher& publisher, const page_limits& limits,
                           const std::atomic<bool>& stopping, std::shared_ptr<stream_slot> slot)
    : publisher_(publisher), limits_(limits), stopping_(stopping), slot_(std::move(slot)) {}

bool event_stream::step(httplib::DataSink& sink) {
    if (stopping_)
        return false;
    if (!started_) {
        started_ = true;
        const auto s = publisher_.latest();
        seen_ = s->version;
        last_sent_ = last_written_ = clock::now();
        /* The browser reconnects after a second when the stream breaks. */
        return write(sink, "retry: 1000\n\n" + event_frame(*s));
    }
    const auto gap_over = last_sent_ + limits_.least_gap;
    if (clock::now() < gap_over)
        std::this_thread::sleep_until(gap_over);
    const auto heartbeat_due = last_written_ + limits_.heartbeat;
    const auto s = publisher_.wait_newer(seen_, std::min(clock::now() + step_wait, heartbeat_due));
    if (stopping_)
        return false;
    if (s) {
        seen_ = s->version;
        last_sent_ = last_written_ = clock::now();
        return write(sink, event_frame(*s));
    }
    if (clock::now() >= heartbeat_due) {
        last_written_ = clock::now();
        return write(sink, ":\n\n");
    }
    return true;
}

}  // namespace wgs::status
