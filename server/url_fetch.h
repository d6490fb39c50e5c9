#pragma once
// One GET through libcurl for the few documents the server reads from elsewhere (an issuer's
// signing keys). https with verified certificates; plain http only to a loopback host.
#include <cstddef>
#include <string>

namespace kelp::server {

struct FetchResult {
    bool ok = false;
    long status = 0;
    std::string body;
    std::string error;  // why it failed, for the log
};

/// curl_global_init, once per process (before any thread uses libcurl).
void StartCurl();

/// Whether `url` may be fetched: https, or http to 127.0.0.1, [::1] or localhost.
bool IsAllowedFetchUrl(const std::string& url);

/// Fetches `url` (5 s to connect, 10 s in all, at most `maxBytes`, no redirects).
FetchResult FetchUrl(const std::string& url, std::size_t maxBytes = 1 << 20);

}  // namespace kelp::server
