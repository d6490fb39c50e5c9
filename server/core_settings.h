#pragma once
// What the service core is configured with: lifetimes, limits kept in storage, and where its
// links point. All times in seconds.
#include <cstdint>
#include <functional>
#include <string>

namespace kelp::server {

struct CoreSettings {
    int64_t accessTtl = 3600;
    int64_t refreshTtl = 30 * 86400;
    int64_t resetTtl = 30 * 60;
    /// Between two reset requests for one address.
    int64_t resetCooldown = 60;
    /// Wrong passwords for one address within the window before sign-in is refused for it.
    int signInFailuresPerAddress = 10;
    int64_t signInFailureWindow = 15 * 60;
    /// Off (benches): no limit kept in storage is applied, the reset cooldown included.
    bool addressLimits = true;
    /// Overwritten values kept per record item.
    int versionsKept = 50;
    /// Where reset links point: scheme, host and port, no trailing slash.
    std::string publicUrl;
};

/// The current time as Unix seconds.
using NowFn = std::function<int64_t()>;

/// The system's clock.
int64_t SystemNow();

}  // namespace kelp::server
