/*
 * Moves log-ons from the host thread to one worker thread, which writes them to its own store in
 * the order they came. The two sides meet in a queue under one mutex, and the mutex is let go
 * during a write, so a slow store does not hold up the caller. A full queue is told straight from
 * record(); a failed write is posted to the io_context.
 */
#include "serve/accounts/call_recorder.h"

#include <asio/post.hpp>
#include <fmt/format.h>

#include "common/visible_text.h"
#include "serve/accounts/account_store.h"

namespace wgs {

call_recorder::call_recorder(asio::io_context& host, const std::filesystem::path& data_dir, failure failed,
                             size_t most_queued)
    : host_(host),
      failed_(std::move(failed)),
      most_queued_(most_queued),
      store_(std::make_unique<account_store>(data_dir)) {
    worker_ = std::thread([this] { work(); });
}

call_recorder::~call_recorder() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void call_recorder::record(std::string user_id, clock_seconds at) {
    {
        std::lock_guard lock(mutex_);
        if (queue_.size() < most_queued_) {
            queue_.emplace_back(std::move(user_id), at);
            wake_.notify_one();
            return;
        }
    }
    failed_(fmt::format("the call of \"{}\" is not counted: {} calls wait to be written already", visible(user_id),
                        most_queued_));
}

void call_recorder::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !writing_; });
}

void call_recorder::report(std::string why) {
    asio::post(host_, [failed = failed_, why = std::move(why)] { failed(why); });
}

void call_recorder::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Empty here means stopping: calls still queued are written first, then the thread ends.
        if (queue_.empty()) return;
        auto [user_id, at] = std::move(queue_.front());
        queue_.pop_front();
        // The call has left the queue but is not stored yet, so wait_idle() must not go by the
        // queue alone.
        writing_ = true;
        lock.unlock();
        std::optional<std::string> why;
        try {
            store_->record_call(user_id, at);
        } catch (const bad_input& e) {
            why = fmt::format("the call of \"{}\" is not counted: {}", visible(user_id), e.what());
        }
        lock.lock();
        writing_ = false;
        /* One report for a run of failures, not one for each call. */
        if (why && !failing_) report(*why);
        // A write that succeeds ends the run: failed, failed, written, failed gives two reports.
        failing_ = why.has_value();
        if (queue_.empty()) idle_.notify_all();
    }
}

}  // namespace wgs
