/*
** The live host's uses of the account store that are no password check:
** each log-on counted (its calls and the board's clock at the last), and
** what the sysop asks of the store (a lock, a reload). One thread of its
** own with its own connection runs them in order, so that a store another
** program holds never stalls the lines.
**
** record_call() and ask() run on the host thread and only queue. Each use
** waits for another program's lock at most `patience` from when it was
** queued, then fails as the store does (store_busy): however long the
** lock, the queue behind it moves on within that time.
**
** The queue is bounded. A log-on beyond it, or one whose write fails, is
** not counted, and why is told on the host thread (a failed write posted
** to the io_context, once for each run of them). On destruction the calls
** still queued are written before the thread ends; the asks still queued
** are dropped unrun, as the board is going down.
*/
#ifndef WGSERVER_STORE_WORKER_H
#define WGSERVER_STORE_WORKER_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <asio/io_context.hpp>

#include "runtime/host_runtime.h"

namespace wgs {

class account_store;

class store_worker {
public:
    /* On the host thread: why a call was not counted. */
    using failure = std::function<void(const std::string& why)>;
    /* Runs on the worker with its store and throws nothing; what it gives
    ** back (if anything) is then run on the host thread. */
    using task = std::function<std::function<void()>(account_store& store)>;

    /* Opens the store of data_dir (bad_input as account_store does). */
    store_worker(asio::io_context& host, const std::filesystem::path& data_dir, failure failed,
                 std::chrono::milliseconds patience, size_t most_queued = 256);
    ~store_worker();
    store_worker(const store_worker&) = delete;
    store_worker& operator=(const store_worker&) = delete;

    void record_call(std::string user_id, clock_seconds at);
    /* False, with nothing queued, when the queue is full. */
    bool ask(task t);
    /* Blocks until every use queued so far is done or given up: for tests. */
    void wait_idle();

private:
    struct use {
        std::chrono::steady_clock::time_point queued;
        bool at_shutdown;   /* run even when the worker stops */
        std::function<void(account_store&)> run;
    };
    bool queue(use u);
    void work();
    void report(std::string why);

    asio::io_context& host_;
    const failure failed_;
    const std::chrono::milliseconds patience_;
    const size_t most_queued_;
    std::unique_ptr<account_store> store_;
    bool failing_ = false;   /* the worker's: the last call's write failed */

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<use> queue_;
    bool busy_ = false, stopping_ = false;
    std::thread worker_;
};

}  // namespace wgs

#endif
