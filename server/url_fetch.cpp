/*
 * Fetches one document into memory and reports failure in the result instead of throwing a curl
 * error. FetchUrl checks the address first, then lets libcurl hand the answer piece by piece to
 * Collect, which fills the result's body through a Sink on FetchUrl's stack. The body can hold a
 * partial or an error answer, so callers have to go by `ok`.
 */
#include "server/url_fetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace kelp::server {
namespace {

struct Sink {
    std::string* body;
    std::size_t most;
    bool tooLarge = false;
};

std::size_t Collect(char* data, std::size_t size, std::size_t n, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t bytes = size * n;
    // Checked before appending, so the body never grows past `most`: with a limit of 10 and 8
    // bytes held, a piece of 3 is refused whole.
    if (sink->body->size() + bytes > sink->most) {
        sink->tooLarge = true;
        return 0;  // aborts the transfer
    }
    sink->body->append(data, bytes);
    return bytes;
}

}  // namespace

void StartCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsAllowedFetchUrl(const std::string& url) {
    // The 8 characters of the scheme alone are not enough.
    if (url.rfind("https://", 0) == 0) return url.size() > 8;
    for (const char* local : {"http://127.0.0.1:", "http://127.0.0.1/", "http://[::1]:",
                              "http://[::1]/", "http://localhost:", "http://localhost/"}) {
        if (url.rfind(local, 0) == 0) return true;
    }
    return false;
}

FetchResult FetchUrl(const std::string& url, std::size_t maxBytes) {
    FetchResult out;
    if (!IsAllowedFetchUrl(url)) {
        out.error = "only https, or http to the loopback host, is fetched";
        return out;
    }
    StartCurl();
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        out.error = "curl_easy_init failed";
        return out;
    }
    Sink sink{&out.body, maxBytes};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect could lead to an address IsAllowedFetchUrl has not seen. Left unfollowed, it ends
    // below as a status other than 200.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 10000L);
    // Keeps libcurl from using signals for its timeouts, which does not go well with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
    // Asked before `rc`: Collect's refusal also makes the transfer fail, and curl's text would
    // only speak of a write error.
    if (sink.tooLarge) {
        out.error = "the answer is larger than " + std::to_string(maxBytes) + " bytes";
    } else if (rc != CURLE_OK) {
        out.error = curl_easy_strerror(rc);
    } else if (out.status != 200) {
        out.error = "HTTP status " + std::to_string(out.status);
    } else {
        out.ok = true;
    }
    return out;
}

}  // namespace kelp::server
