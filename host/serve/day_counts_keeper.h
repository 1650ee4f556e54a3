/*
** The status page's counts of the day, kept in the data directory by a
** thread of its own: the host thread only hands over the newest counts, so
** a slow disk never holds up a line, and a day of busy lines costs one
** small write every few seconds, not one for each event.
**
** A kill loses at most the counts of the last `gap`; a clean stop (the
** keeper's end) writes the last ones first. A write that fails is told on
** the host thread, once for each run of failures, and tried again.
*/
#ifndef WGSERVER_DAY_COUNTS_KEEPER_H
#define WGSERVER_DAY_COUNTS_KEEPER_H

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <asio/io_context.hpp>

#include "status_page/kept_day.h"

namespace wgs {

class day_counts_keeper {
public:
    /* On the host thread: why the counts could not be written. */
    using failure = std::function<void(const std::string& why)>;

    /* `so_far`: the counts the board started with, which the file has. */
    day_counts_keeper(asio::io_context& host, std::filesystem::path file, status::day_counts so_far, failure failed,
                      std::chrono::milliseconds gap = std::chrono::seconds(5));
    ~day_counts_keeper();
    day_counts_keeper(const day_counts_keeper&) = delete;
    day_counts_keeper& operator=(const day_counts_keeper&) = delete;

    /* On the host thread, after each event: written unless unchanged. */
    void keep(const status::kept_day& day);

private:
    void work();

    asio::io_context& host_;
    const std::filesystem::path file_;
    const failure failed_;
    const std::chrono::milliseconds gap_;
    status::day_counts noted_;        /* the host thread's own */

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<status::kept_day> pending_;
    bool stopping_ = false, failing_ = false;
    std::thread worker_;
};

}  // namespace wgs

#endif
