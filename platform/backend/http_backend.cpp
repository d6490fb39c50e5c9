/*
 * Turns each account call into one blocking HTTP request and its answer into a value or a
 * BackendFailure. The constructor judges the server address once and keeps the reason for refusing
 * it; the calls return that reason without touching the network. Otherwise they build JSON, pass
 * it through HttpRequest, and hand the answer to a reader that checks the status before the body.
 * Failures of transport, status and shape all come back as values, so callers see one kind of
 * error.
 */
#include "platform/backend/http_backend.h"

#include <curl/curl.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "platform/backend/record_json.h"

namespace kelp {
namespace {

using json = nlohmann::json;

void StartCurl() {
    // curl_global_init may not run twice at once; once per process is what it asks for.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl delivers a body in pieces, so each is appended. Returning anything but the full byte
// count would make it abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* into) {
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
}

bool IsLoopbackHost(const std::string& host) {
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// A failure from an answer: the server's error object, or the bare status.
BackendFailure FailureOf(const HttpAnswer& a) {
    // Status 0 means that no answer came, and it alone becomes kNetworkError here. An error object
    // with code 130 gives a failure with code 130, while a 502 with an HTML body gives code 0 and
    // "the server answered 502".
    if (a.status == 0) return {kNetworkError, "the server cannot be reached: " + a.error};
    json body = json::parse(a.body, nullptr, false);
    if (body.is_object() && body.contains("error") && body["error"].is_object()) {
        const json& e = body["error"];
        return {e.value("code", 0), e.value("message", std::string("failed"))};
    }
    return {0, "the server answered " + std::to_string(a.status)};
}

// nullopt means that the body is not JSON at all. A bare number or null still parses, so callers
// check is_object as well.
std::optional<json> JsonOf(const HttpAnswer& a) {
    json body = json::parse(a.body, nullptr, false);
    if (body.is_discarded()) return std::nullopt;
    return body;
}

Outcome<SessionTokens> SessionOf(const HttpAnswer& a) {
    if (a.status < 200 || a.status >= 300) return FailureOf(a);
    auto body = JsonOf(a);
    // is_object comes first because looking up a name in another kind of value throws. A missing
    // accessToken reads as null and is refused here; the other fields fall back to "" when absent.
    if (!body || !body->is_object() || !(*body)["accessToken"].is_string())
        return BackendFailure{0, "the server's answer is not a session"};
    SessionTokens t;
    t.user.uid = body->value("uid", std::string());
    t.user.email = body->value("email", std::string());
    t.user.displayName = body->value("displayName", std::string());
    t.accessToken = body->value("accessToken", std::string());
    t.refreshToken = body->value("refreshToken", std::string());
    return t;
}

Outcome<Done> DoneOf(const HttpAnswer& a) {
    if (a.status < 200 || a.status >= 300) return FailureOf(a);
    return Done{};
}

// Path segments are ids the server made (hex): anything else is escaped all the same.
std::string Escaped(const std::string& segment) {
    StartCurl();
    // Keeps an id within one path segment: "a/b" becomes "a%2Fb". The result belongs to libcurl
    // and has to be released with curl_free, which accepts null.
    char* e = curl_easy_escape(nullptr, segment.c_str(), static_cast<int>(segment.size()));
    std::string out = e ? e : "";
    curl_free(e);
    return out;
}

}  // namespace

std::string CheckServerUrl(const std::string& url) {
    std::string rest;
    bool secure = false;
    if (url.rfind("https://", 0) == 0) {
        secure = true;
        rest = url.substr(8);
    } else if (url.rfind("http://", 0) == 0) {
        rest = url.substr(7);
    } else {
        return "the server address must start with http:// or https://";
    }
    // One closing slash is forgiven; a second one stays and is refused by the next check.
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    // Refusing "@" matters for the loopback rule: text before it is a user name, so the host
    // really contacted would be the part after it.
    if (rest.find_first_of("/?#@ ") != std::string::npos)
        return "the server address takes a host and a port only";
    std::string host = rest;
    // An IPv6 host has colons of its own, so it is cut at the bracket instead: "[::1]:8080" gives
    // "[::1]".
    if (host.rfind('[', 0) == 0) {
        const auto close = host.find(']');
        if (close == std::string::npos) return "the server address has a bad host";
        host = host.substr(0, close + 1);
    } else if (auto colon = host.find(':'); colon != std::string::npos) {
        host = host.substr(0, colon);
    }
    if (host.empty()) return "the server address has no host";
    // Passwords and tokens travel in these requests, so unencrypted http is kept to this machine.
    if (!secure && !IsLoopbackHost(host))
        return "a server beyond this machine must be reached by https://";
    return "";
}

// Blocks until the answer or a timeout, so it belongs on a worker thread. Any HTTP status, even
// 500, is a completed request; only a transport failure leaves status 0 and fills `error`.
HttpAnswer HttpRequest(const std::string& method, const std::string& url,
                       const std::string& contentType, const std::string& body,
                       const std::string& bearer, const std::vector<std::string>& headers) {
    StartCurl();
    HttpAnswer answer;
    CURL* curl = curl_easy_init();
    if (!curl) {
        answer.error = "libcurl could not start a request";
        return answer;
    }
    // Each append returns the list's head, hence the reassignment. libcurl does not copy the list,
    // so it is freed only after the transfer.
    curl_slist* lines = nullptr;
    if (!contentType.empty())
        lines = curl_slist_append(lines, ("Content-Type: " + contentType).c_str());
    lines = curl_slist_append(lines, "Accept: application/json");
    if (!bearer.empty())
        lines = curl_slist_append(lines, ("Authorization: Bearer " + bearer).c_str());
    for (const std::string& h : headers) lines = curl_slist_append(lines, h.c_str());
    // Without it libcurl waits for a "100 Continue" before sending a body.
    lines = curl_slist_append(lines, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, lines);
    // Setting POSTFIELDS turns the request into one with a body, even an empty one, while
    // CUSTOMREQUEST supplies the method's name. libcurl keeps just the pointer, so `body` must
    // outlive the transfer; the explicit size lets it contain NUL bytes.
    if (method != "GET" && method != "DELETE") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 15000L);
    // Keeps libcurl from using signals for timeouts, which would be unsuitable in a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A redirect comes back as its 3xx status and is treated as a failure, so the body and bearer
    // token are not sent on to another address.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to name the host asked for, beyond being validly
    // signed.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    const CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    } else {
        answer.error = curl_easy_strerror(rc);
        // A transfer that breaks off may have delivered part of a body; clearing it keeps callers
        // from parsing half an answer.
        answer.body.clear();
    }
    curl_slist_free_all(lines);
    curl_easy_cleanup(curl);
    return answer;
}

// The closing slash goes so that base_ + "/v1/..." has a single one. A bad address does not throw:
// the object stays usable and Check() reports it.
HttpBackend::HttpBackend(std::string serverUrl) : base_(std::move(serverUrl)) {
    if (!base_.empty() && base_.back() == '/') base_.pop_back();
    problem_ = CheckServerUrl(base_);
    if (!problem_.empty()) log::Error("Accounts: {} ({})", problem_, base_);
}

DependencyStatus HttpBackend::Check() {
    return problem_.empty() ? DependencyStatus::Available : DependencyStatus::UnavailableInvalid;
}

namespace {
constexpr const char* kJsonType = "application/json";
}

Outcome<SessionTokens> HttpBackend::Register(const std::string& email,
                                             const std::string& password) {
    if (!problem_.empty()) return BackendFailure{kNetworkError, problem_};
    // The replace handler puts U+FFFD in place of invalid UTF-8; with the default handler, dump
    // would throw on such input.
    return SessionOf(HttpRequest("POST", base_ + "/v1/accounts", kJsonType,
                                 json{{"email", email}, {"password", password}}.dump(
                                     -1, ' ', false, json::error_handler_t::replace)));
}

Outcome<SessionTokens> HttpBackend::SignIn(const std::string& email, const std::string& password) {
    if (!problem_.empty()) return BackendFailure{kNetworkError, problem_};
    return SessionOf(HttpRequest("POST", base_ + "/v1/sessions", kJsonType,
                                 json{{"email", email}, {"password", password}}.dump(
                                     -1, ' ', false, json::error_handler_t::replace)));
}

Outcome<SessionTokens> HttpBackend::SignInWithGoogle(const std::string& idToken) {
    if (!problem_.empty()) return BackendFailure{kNetworkError, problem_};
    return SessionOf(HttpRequest(
        "POST", base_ + "/v1/sessions/google", kJsonType,
        json{{"idToken", idToken}}.dump(-1, ' ', false, json::error_handler_t::replace)));
}

Outcome<SessionTokens> HttpBackend::Refresh(const std::string& refreshToken) {
    if (!problem_.empty()) return BackendFailure{kNetworkError, problem_};
    return SessionOf(HttpRequest(
        "POST", base_ + "/v1/sessions/refresh", kJsonType,
        json{{"refreshToken", refreshToken}}.dump(-1, ' ', false, json::error_handler_t::replace)));
}

// The path names no session: the bearer token tells the server which one to end.
Outcome<Done> HttpBackend::SignOut(const std::string& accessToken) {
    if (!problem_.empty()) return BackendFailure{kNetworkError, problem_};
    return DoneOf(HttpRequest("DELETE", base_ + "/v1/sessions/current", "", "", accessToken));
}

Outcome<AccountUser> HttpBackend::SetDisplayName(const std::string& accessToken,
                                                 const std::string& name) {
    if (!problem_.empty()) return BackendFailure{kNetworkError, problem_};
    HttpAnswer a = HttpRequest(
        "PATCH", base_ + "/v1/accounts/me", kJsonType,
        json{{"displayName", name}}.dump(-1, ' ', false, json::error_handler_t::replace),
        accessToken);
    if (a.status < 200 || a.status >= 300) return FailureOf(a);
    auto body = JsonOf(a);
    if (!body || !body->is_object()) return BackendFailure{0, "the server's answer is no account"};
    // The account is built from the server's answer, not from the `name` argument.
    return AccountUser{body->value("uid", std::string()), body->value("email", std::string()),
                       body->value("displayName", std::string())};
}

Outcome<Done> HttpBackend::RequestPasswordReset(const std::string& email) {
    if (!problem_.empty()) return BackendFailure{kNetworkError, problem_};
    return DoneOf(
        HttpRequest("POST", base_ + "/v1/password-resets", kJsonType,
                    json{{"email", email}}.dump(-1, ' ', false, json::error_handler_t::replace)));
}

Outcome<RecordSnapshot> HttpBackend::GetRecord(const std::string& accessToken,
                                               const std::string& uid) {
    if (!problem_.empty()) return BackendFailure{kNetworkError, problem_};
    HttpAnswer a =
        HttpRequest("GET", base_ + "/v1/users/" + Escaped(uid) + "/record", "", "", accessToken);
    // A 404 has two readings: with the server's code 130 it is a success with an empty snapshot,
    // with any other code a failure.
    if (a.status == 404) {
        BackendFailure f = FailureOf(a);
        if (f.code == 130) return RecordSnapshot{};
        return f;
    }
    // Only 200 will do, not all of 2xx, because a body is needed next.
    if (a.status != 200) return FailureOf(a);
    auto body = JsonOf(a);
    if (!body || !body->is_object()) return BackendFailure{0, "the server's answer is no record"};
    return SnapshotFromJson(*body);
}

Outcome<RecordSaveOutcome> HttpBackend::PutRecord(const std::string& accessToken,
                                                  const std::string& uid, const RecordSave& save) {
    if (!problem_.empty()) return BackendFailure{kNetworkError, problem_};
    std::vector<std::string> headers;
    // A sequence of 0 sends no header at all.
    if (save.sequence > 0)
        headers.push_back("Kelp-Save-Sequence: " + std::to_string(save.sequence));
    // Makes the save conditional on the revision: 7 sends "If-Match: 7". A revision of 0 that is
    // present is still sent, unlike an absent one.
    if (save.ifRevision) headers.push_back("If-Match: " + std::to_string(*save.ifRevision));
    HttpAnswer a =
        HttpRequest("PUT", base_ + "/v1/users/" + Escaped(uid) + "/record", kJsonType,
                    ItemsToJson(save.items).dump(-1, ' ', false, json::error_handler_t::replace),
                    accessToken, headers);
    // A refused condition arrives here as well, as a failure with the server's code.
    if (a.status != 200) return FailureOf(a);
    auto body = JsonOf(a);
    if (!body || !body->is_object()) return BackendFailure{0, "the server's answer is no revision"};
    return SaveOutcomeFromJson(*body);
}

}  // namespace kelp
