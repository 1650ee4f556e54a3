/*
 * Keeps one entry for each open connection under a single mutex. An entry swings between waiting,
 * with a deadline that opened() or answered() set, and not waiting, once received() has seen the
 * whole request. cut_overdue() walks the entries against the time it is given, so the caller
 * decides how often overdue connections are looked for.
 */
#include "status_page/request_deadlines.h"

#include <sys/socket.h>

namespace wgs::status {

void request_deadlines::opened(const void* connection, int fd) {
    std::lock_guard lock(mutex_);
    connections_[connection] = {fd, true, clock::now() + allowance_};
}

void request_deadlines::closed(const void* connection) {
    std::lock_guard lock(mutex_);
    connections_.erase(connection);
}

void request_deadlines::received(const void* connection) {
    std::lock_guard lock(mutex_);
    if (const auto c = connections_.find(connection); c != connections_.end())
        c->second.waiting = false;
}

void request_deadlines::answered(const void* connection) {
    std::lock_guard lock(mutex_);
    if (const auto c = connections_.find(connection); c != connections_.end())
        c->second = {c->second.fd, true, clock::now() + allowance_};
}

size_t request_deadlines::cut_overdue(clock::time_point now) {
    std::lock_guard lock(mutex_);
    size_t cut = 0;
    for (auto& [connection, c] : connections_) {
        if (!c.waiting || now < c.deadline)
            continue;
        /* Under the lock, so the socket is still the connection's own:
        ** its server closes it only after telling closed(). */
        ::shutdown(c.fd, SHUT_RDWR);
        // The entry stays until closed() erases it; cleared here, the next sweep neither shuts the
        // socket down nor counts it again.
        c.waiting = false;
        ++cut;
    }
    return cut;
}

size_t request_deadlines::open() const {
    std::lock_guard lock(mutex_);
    return connections_.size();
}

}  // namespace wgs::status
