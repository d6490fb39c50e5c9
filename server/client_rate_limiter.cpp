/*
 * Meters requests with a token bucket per kind and client, refilled by elapsed time when it is
 * next used instead of by a timer. One mutex guards the buckets and the time of the last pruning,
 * so Prune must be called with it held.
 */
#include "server/client_rate_limiter.h"

#include <algorithm>
#include <cmath>

namespace kelp::server {

int ClientRateLimiter::Take(std::string_view kind, std::string_view client, const BucketRule& rule,
                            Clock::time_point now) {
    std::string id;
    id.reserve(kind.size() + client.size() + 1);
    id.append(kind).append(1, ' ').append(client);
    std::lock_guard lock(mutex_);
    Prune(now);
    const double rate = rule.burst / rule.period;  // tokens per second
    auto [it, fresh] = buckets_.try_emplace(std::move(id), Bucket{rule.burst, now});
    Bucket& b = it->second;
    if (!fresh) {
        const double elapsed = std::chrono::duration<double>(now - b.at).count();
        b.tokens = std::min(rule.burst, b.tokens + elapsed * rate);
        b.at = now;
    }
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return 0;
    }
    // Time until one whole token is back, rounded up: with burst 10 and period 60, a bucket
    // holding 0.4 tokens lacks 0.6, which takes 3.6 seconds, so the answer is 4.
    return std::max(1, int(std::ceil((1 - b.tokens) / rate)));
}

void ClientRateLimiter::Prune(Clock::time_point now) {
    // Once a minute, forget buckets untouched for an hour: every rule refills within that.
    if (now - pruned_ < std::chrono::minutes(1)) return;
    pruned_ = now;
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        it = now - it->second.at > std::chrono::hours(1) ? buckets_.erase(it) : std::next(it);
    }
}

}  // namespace kelp::server
