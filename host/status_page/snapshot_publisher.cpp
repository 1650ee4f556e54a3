/*
 * Hands read-only snapshots from one publishing thread to many readers. Readers copy a shared
 * pointer under the lock, so a snapshot in use outlives its replacement.
 */
#include "status_page/snapshot_publisher.h"

namespace wgs::status {

snapshot_publisher::snapshot_publisher() : latest_(std::make_shared<const board_snapshot>()) {}

void snapshot_publisher::publish(board_snapshot s) {
    s.version = ++published_;
    auto made = std::make_shared<const board_snapshot>(std::move(s));
    {
        std::lock_guard lock(mutex_);
        latest_.swap(made);
    }
    /* The old snapshot, when no reader holds it, is freed here, off the lock. */
    made.reset();
    changed_.notify_all();
}

snapshot_publisher::snapshot_ptr snapshot_publisher::latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

snapshot_publisher::snapshot_ptr snapshot_publisher::wait_newer(
    uint64_t seen, std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock lock(mutex_);
    // The version is tested before any waiting: a reader that saw 3 when 5 is the latest gets 5 at
    // once and never sees 4.
    if (!changed_.wait_until(lock, deadline, [&] { return latest_->version > seen; }))
        return nullptr;
    return latest_;
}

}  // namespace wgs::status
