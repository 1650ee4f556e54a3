/*
** The page server's workers: a fixed number of threads and a bounded line
** of accepted connections waiting for one. When the line is full the
** accepting thread waits, so further callers wait in the kernel's short
** listen queue and no more are taken: open connections stay bounded.
*/
#ifndef WGS_BOUNDED_TASK_QUEUE_H
#define WGS_BOUNDED_TASK_QUEUE_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace wgs::status {

class bounded_task_queue : public httplib::TaskQueue {
public:
    bounded_task_queue(size_t workers, size_t waiting);
    ~bounded_task_queue() override;

    void enqueue(std::function<void()> fn) override;
    void shutdown() override;

private:
    void work();

    size_t waiting_;
    std::mutex mutex_;
    std::condition_variable job_ready_, room_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace wgs::status

#endif
