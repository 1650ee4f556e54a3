/*
** The one place where the host thread and the page server meet. The host
** thread publishes a finished snapshot; page threads take the latest or
** wait for a newer one. Nothing a page thread does can make publish() wait
** longer than a pointer swap.
*/
#ifndef WGS_SNAPSHOT_PUBLISHER_H
#define WGS_SNAPSHOT_PUBLISHER_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "status_page/board_snapshot.h"

namespace wgs::status {

class snapshot_publisher {
public:
    using snapshot_ptr = std::shared_ptr<const board_snapshot>;

    snapshot_publisher();

    /* Numbers it one past the last published and makes it the latest.
    ** One thread publishes. */
    void publish(board_snapshot s);

    /* Never null: before the first publish, an empty board of version 0. */
    snapshot_ptr latest() const;

    /* The latest when it is newer than version `seen`; null when none came
    ** by the deadline. */
    snapshot_ptr wait_newer(uint64_t seen, std::chrono::steady_clock::time_point deadline) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    snapshot_ptr latest_;
    uint64_t published_ = 0;      /* the publishing thread's own */
};

}  // namespace wgs::status

#endif
