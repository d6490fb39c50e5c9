/*
 * Runs connection jobs on a fixed set of threads. While the pool is running, enqueue holds its
 * caller until queued and running jobs together are below the cap; Work takes jobs in order and
 * signals room after each, and shutdown wakes both sides and joins the threads. The mutex guards
 * the queue, the busy count and the stop flag.
 */
#include "server/connection_pool.h"

#include <algorithm>

namespace kelp::server {

ConnectionPool::ConnectionPool(int workers, int maxConnections)
    : maxConnections_(std::max(1, std::min(maxConnections, workers))) {
    for (int i = 0; i < std::max(1, workers); ++i) threads_.emplace_back([this] { Work(); });
}

ConnectionPool::~ConnectionPool() {
    shutdown();
}

void ConnectionPool::enqueue(std::function<void()> fn) {
    {
        std::unique_lock lock(mutex_);
        roomFree_.wait(lock,
                       [&] { return stopping_ || busy_ + int(jobs_.size()) < maxConnections_; });
        jobs_.push_back(std::move(fn));
    }
    jobReady_.notify_one();
}

void ConnectionPool::shutdown() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    jobReady_.notify_all();
    roomFree_.notify_all();
    for (std::thread& t : threads_) {
        // A joined thread is no longer joinable, so the destructor may call shutdown after an
        // earlier call has finished.
        if (t.joinable()) t.join();
    }
}

void ConnectionPool::Work() {
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            jobReady_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            // Connections already accepted are served to the end, even when stopping.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            // Counted under the same lock as the pop; otherwise the job would briefly be in
            // neither number and enqueue could exceed the cap.
            ++busy_;
        }
        job();
        {
            std::lock_guard lock(mutex_);
            --busy_;
        }
        roomFree_.notify_one();
    }
}

}  // namespace kelp::server
