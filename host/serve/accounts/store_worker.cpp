/*
 * Runs uses of the account store one at a time, in order, on a thread started by the constructor.
 * record_call() and ask() wrap their work in a closure and queue it; work() takes the front one
 * under mutex_ and runs it unlocked, and what it has to say goes back to the host thread through
 * asio::post. mutex_ guards queue_, busy_ and stopping_, while failing_ is touched by the worker
 * alone and needs no lock.
 */
#include "serve/accounts/store_worker.h"

#include <algorithm>

#include <asio/post.hpp>
#include <fmt/format.h>

#include "common/visible_text.h"
#include "serve/accounts/account_store.h"

namespace wgs {

store_worker::store_worker(asio::io_context& host, const std::filesystem::path& data_dir, failure failed,
                           std::chrono::milliseconds patience, size_t most_queued)
    : host_(host),
      failed_(std::move(failed)),
      patience_(patience),
      most_queued_(most_queued),
      store_(std::make_unique<account_store>(data_dir)) {
    // Started last, when the store is open: if opening it throws, there is no running thread left
    // to join.
    worker_ = std::thread([this] { work(); });
}

store_worker::~store_worker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // work() returns only once the queue is empty, so the members it uses outlive it.
    worker_.join();
}

bool store_worker::queue(use u) {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= most_queued_) return false;
    queue_.push_back(std::move(u));
    wake_.notify_one();
    return true;
}

void store_worker::record_call(std::string user_id, clock_seconds at) {
    const bool queued = queue({std::chrono::steady_clock::now(), true, [this, user_id, at](account_store& store) {
                                   std::optional<std::string> why;
                                   try {
                                       store.record_call(user_id, at);
                                   } catch (const bad_input& e) {
                                       why = fmt::format("the call of \"{}\" is not counted: {}", visible(user_id),
                                                         e.what());
                                   }
                                   /* One report for a run of failures, not one for each call. */
                                   if (why && !failing_) report(*why);
                                   // A success clears the flag, so fail, fail, success, fail gives
                                   // two reports.
                                   failing_ = why.has_value();
                               }});
    if (!queued)
        failed_(fmt::format("the call of \"{}\" is not counted: {} uses of the store wait already", visible(user_id),
                            most_queued_));
}

bool store_worker::ask(task t) {
    return queue({std::chrono::steady_clock::now(), false, [this, t = std::move(t)](account_store& store) {
                      if (auto then = t(store)) asio::post(host_, std::move(then));
                  }});
}

void store_worker::wait_idle() {
    std::unique_lock lock(mutex_);
    // The queue is already empty while its last use still runs, hence busy_ as well.
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void store_worker::report(std::string why) {
    asio::post(host_, [failed = failed_, why = std::move(why)] { failed(why); });
}

void store_worker::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // The wait ended with nothing queued, so stopping_ must be set.
        if (queue_.empty()) return;
        use u = std::move(queue_.front());
        queue_.pop_front();
        if (!stopping_ || u.at_shutdown) {
            busy_ = true;
            lock.unlock();
            const auto waited =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - u.queued);
            // Time spent in the queue counts against the patience: of 5000 ms, a use queued 1200
            // ms ago has 3800 left, and one queued 6000 ms ago gets 0, not a negative wait.
            store_->set_busy_wait(std::max(patience_ - waited, std::chrono::milliseconds(0)));
            u.run(*store_);
            lock.lock();
            busy_ = false;
        }
        if (queue_.empty()) idle_.notify_all();
    }
}

}  // namespace wgs
