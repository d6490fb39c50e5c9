#pragma once
// Per-client limits kept in this process's memory: a bucket of `burst` requests per client and
// kind of request, refilled evenly over `period` seconds. They shed floods from one address
// early; the limits that must hold across instances are kept in storage (throttle.h).
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace kelp::server {

struct BucketRule {
    double burst = 10;
    double period = 60;  // seconds in which a full bucket refills
};

class ClientRateLimiter {
  public:
    using Clock = std::chrono::steady_clock;

    /// Takes one request from the client's bucket: 0 when allowed, else the seconds to wait.
    int Take(std::string_view kind, std::string_view client, const BucketRule& rule,
             Clock::time_point now = Clock::now());

  private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point at;
    };
    void Prune(Clock::time_point now);

    std::mutex mutex_;
    std::map<std::string, Bucket, std::less<>> buckets_;
    Clock::time_point pruned_;
};

}  // namespace kelp::server
