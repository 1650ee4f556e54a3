/*
** Each log-on counted in the account store (its calls and the board's clock
** at the last), written by a thread of its own with its own connection, so
** that a store another program holds never stalls the lines.
**
** record() runs on the host thread and only queues. The queue is bounded: a
** log-on beyond it, or one whose write fails, is not counted, and why is
** told on the host thread (a failed write posted to the io_context, once
** for each run of them). On destruction the calls still queued are written
** before the thread ends.
*/
#ifndef WGSERVER_CALL_RECORDER_H
#define WGSERVER_CALL_RECORDER_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <asio/io_context.hpp>

#include "runtime/host_runtime.h"

namespace wgs {

class account_store;

class call_recorder {
public:
    /* On the host thread: why a call was not counted. */
    using failure = std::function<void(const std::string& why)>;

    /* Opens the store of data_dir (bad_input as account_store does). */
    call_recorder(asio::io_context& host, const std::filesystem::path& data_dir, failure failed,
                  size_t most_queued = 256);
    ~call_recorder();
    call_recorder(const call_recorder&) = delete;
    call_recorder& operator=(const call_recorder&) = delete;

    void record(std::string user_id, clock_seconds at);
    /* Blocks until every call queued so far is written or given up: for tests. */
    void wait_idle();

private:
    void work();
    void report(std::string why);

    asio::io_context& host_;
    const failure failed_;
    const size_t most_queued_;
    std::unique_ptr<account_store> store_;

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::pair<std::string, clock_seconds>> queue_;
    bool writing_ = false, stopping_ = false, failing_ = false;
    std::thread worker_;
};

}  // namespace wgs

#endif
