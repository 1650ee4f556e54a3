#include "status_page/bounded_task_queue.h"

namespace wgs::status {

bounded_task_queue::bounded_task_queue(size_t workers, size_t waiting) : waiting_(waiting) {
    for (size_t i = 0; i < workers; ++i)
        threads_.emplace_back([this] { work(); });
}

bounded_task_queue::~bounded_task_queue() {
    shutdown();
}

void bounded_task_queue::enqueue(std::function<void()> fn) {
    std::unique_lock lock(mutex_);
    /* Each job owns an accepted socket that only running it closes, so a
    ** job is never dropped: the accepting thread waits for room instead. */
    room_.wait(lock, [&] { return jobs_.size() < waiting_ || stopping_; });
    jobs_.push_back(std::move(fn));
    lock.unlock();
    job_ready_.notify_one();
}

void bounded_task_queue::shutdown() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && threads_.empty())
            return;
        stopping_ = true;
    }
    job_ready_.notify_all();
    room_.notify_all();
    for (auto& t : threads_)
        t.join();
    threads_.clear();
}

void bounded_task_queue::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            job_ready_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
            if (jobs_.empty())
                return;  /* stopping, and every accepted socket served */
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        room_.notify_one();
        job();
    }
}

}  // namespace wgs::status
