/*
 * Hands counts from the host thread to a worker through one pending slot under the mutex. The
 * worker takes the slot, writes the file with the mutex released, then waits out the gap before
 * the next write.
 */
#include "serve/day_counts_keeper.h"

#include <asio/post.hpp>
#include <fmt/format.h>

#include "runtime/file_modes.h"

namespace wgs {

day_counts_keeper::day_counts_keeper(asio::io_context& host, std::filesystem::path file, status::day_counts so_far,
                                     failure failed, std::chrono::milliseconds gap)
    : host_(host), file_(std::move(file)), failed_(std::move(failed)), gap_(gap), noted_(so_far) {
    // Started last, once the fields that work() reads are set.
    worker_ = std::thread([this] { work(); });
}

day_counts_keeper::~day_counts_keeper() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void day_counts_keeper::keep(const status::kept_day& day) {
    // Only the counts are compared; a day that differs in anything else alone is not written.
    if (day.counts == noted_) return;
    noted_ = day.counts;
    {
        std::lock_guard lock(mutex_);
        pending_ = day;
    }
    wake_.notify_one();
}

void day_counts_keeper::work() {
    using clock = std::chrono::steady_clock;
    auto next_write = clock::now();
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || pending_; });
        // Stopping ends the loop only when nothing is pending, so the last counts are still
        // written.
        if (!pending_) return;
        /* Counts that come meanwhile replace these: only the newest is written. */
        wake_.wait_until(lock, next_write, [this] { return stopping_; });
        const status::kept_day day = *pending_;
        pending_.reset();
        lock.unlock();
        const auto why = replace_whole_file(file_, status::kept_day_text(day));
        lock.lock();
        // The gap runs from the end of a write: with 5 s, counts that come 1 s later wait 4 s
        // more.
        next_write = clock::now() + gap_;
        if (why && !failing_)
            asio::post(host_, [failed = failed_, text = fmt::format("{}: {}", file_.string(), *why)] { failed(text); });
        failing_ = why.has_value();
        /* Tried again after the gap, unless newer counts came; at the end, once only. */
        if (why && !pending_ && !stopping_) pending_ = day;
    }
}

}  // namespace wgs
