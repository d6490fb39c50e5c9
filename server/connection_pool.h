#pragma once
// The threads that serve connections. cpp-httplib hands each accepted connection to its task
// queue and a worker keeps it for as long as it stays open (keep-alive included), so a
// connection queued behind busy workers waits unserved while its client times out. This queue
// therefore takes no more connections than it has workers free to serve: beyond the cap the
// accepting thread waits, and new connections wait in the kernel's backlog instead.
#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kelp::server {

class ConnectionPool final : public httplib::TaskQueue {
  public:
    /// `maxConnections` must not exceed `workers`.
    ConnectionPool(int workers, int maxConnections);
    ~ConnectionPool() override;

    void enqueue(std::function<void()> fn) override;
    void shutdown() override;

  private:
    void Work();

    int maxConnections_;
    std::mutex mutex_;
    std::condition_variable jobReady_;
    std::condition_variable roomFree_;
    std::deque<std::function<void()>> jobs_;
    int busy_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace kelp::server
