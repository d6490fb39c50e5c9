/*
 * Turns HTTP requests into calls on the account, record, player and password-reset services, and
 * their results into JSON or HTML answers. Screen first refuses bad framing or an oversized body
 * before the body is read. Dispatch then matches the path against routes_, runs the route's
 * handler and maps exceptions to error answers, so most handlers simply throw ApiError to refuse;
 * the reset pages write their own HTML refusals. Bind has to come before Serve, and Mount has to
 * be finished before Serve too, because worker threads read routes_ and services_ without a lock.
 */
#include "server/http_service.h"

#include <fmt/format.h>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "server/account_core.h"
#include "server/api_error.h"
#include "server/connection_pool.h"
#include "server/id_token_verifier.h"
#include "server/json_log.h"
#include "server/password_reset.h"
#include "server/player_core.h"
#include "server/record_core.h"
#include "server/request_json.h"
#include "server/reset_page.h"
#include "server/storage.h"
#include "server/tokens.h"

namespace kelp::server {
namespace {

using json = nlohmann::json;
using httplib::Request;
using httplib::Response;

constexpr const char* kJson = "application/json";
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kCsrfCookie = "kelp_reset_csrf";

// Folds A-Z only, whatever the locale. It is used where HTTP compares without regard to case:
// media types, the Bearer scheme and origins.
std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return s;
}

// Returns its own string, so the result stays valid after the text behind the view is gone or the
// view has moved on.
std::string Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

// "application/json", with at most a charset parameter of utf-8.
bool IsMediaType(const std::string& header, std::string_view wanted) {
    // Kept in a named variable because the views cut below point into it. "Application/JSON;
    // Charset=UTF-8" becomes "application/json" before the semicolon and "charset=utf-8" after it.
    // Everything after the first semicolon is compared as one piece, so a second parameter makes
    // the check fail.
    const std::string v = Lower(header);
    const std::size_t semi = v.find(';');
    if (Trim(std::string_view(v).substr(0, semi)) != wanted) return false;
    if (semi == std::string::npos) return true;
    std::string param = Trim(std::string_view(v).substr(semi + 1));
    return param == "charset=utf-8" || param == "charset=\"utf-8\"";
}

// The media type is tested before any parsing, so a body sent under another type is refused
// without being looked at. Both steps report a problem by throwing, which leaves the answer to
// Dispatch.
json ReadJson(const Request& req) {
    if (!IsMediaType(req.get_header_value("Content-Type"), "application/json")) {
        throw ApiError(ErrorCode::UnsupportedMediaType, "send the body as application/json");
    }
    return ParseRequestObject(req.body);
}

std::string BearerToken(const Request& req) {
    const std::string h = req.get_header_value("Authorization");
    // "bearer " is 7 characters, so the size test asks for at least one more. A missing header,
    // another scheme or a bare "Bearer" yields "" instead of an exception; the service that
    // receives the token has to deal with the empty one.
    if (h.size() > 7 && Lower(h.substr(0, 7)) == "bearer ")
        return Trim(std::string_view(h).substr(7));
    return "";
}

// A whole number from 0 up in a header; nullopt when absent, refused when malformed.
std::optional<int64_t> HeaderNumber(const Request& req, const char* name) {
    if (!req.has_header(name)) return std::nullopt;
    std::string v = Trim(req.get_header_value(name));
    // If-Match values are usually written in quotes, so "12" with quotes and plain 12 both give
    // 12. The size test keeps a lone quote mark from being taken as both ends; it stays in place
    // and fails the parse.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    int64_t n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // from_chars stops at the first byte that is not a digit without calling it an error, so the
    // end pointer must be compared: "12x" parses as 12 but stops early and is refused. A number
    // too big for int64_t sets ec, and "-1" parses but falls to the last test.
    if (v.empty() || ec != std::errc() || end != v.data() + v.size() || n < 0)
        throw ApiError(ErrorCode::OutOfRange, fmt::format("{}: not a whole number", name));
    return n;
}

// A record save's numbering within its session (Kelp-Save-Sequence) and the revision it
// expects the record at (If-Match); both optional.
SaveConditions SaveConditionsOf(const Request& req) {
    SaveConditions c;
    if (auto n = HeaderNumber(req, "Kelp-Save-Sequence")) c.sequence = *n;
    if (auto n = HeaderNumber(req, "If-Match")) c.ifRevision = *n;
    return c;
}

void SendJson(Response& res, int status, const json& body) {
    res.status = status;
    // Many of these bodies carry tokens or account data, so no cache may keep a copy.
    res.set_header("Cache-Control", "no-store");
    // By default dump throws on bytes that are not valid UTF-8. The replace handler puts U+FFFD in
    // their place, so one bad stored string does not turn the whole answer into an error.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), kJson);
}

// Sets status, body and its own headers but leaves earlier headers in place; Dispatch relies on
// that for Allow.
void SendError(Response& res, const ApiError& e) {
    res.status = HttpStatusOf(e.code);
    res.set_header("Cache-Control", "no-store");
    // Zero means there is no waiting time to tell, and the header is left out.
    if (e.retryAfterSeconds > 0) res.set_header("Retry-After", std::to_string(e.retryAfterSeconds));
    // HTTP requires a 401 answer to name the scheme the client should use.
    if (res.status == 401) res.set_header("WWW-Authenticate", "Bearer");
    res.set_content(ErrorBody(e.code, e.what()), kJson);
}

// A whole response whose connection ends after it: its content provider writes every byte and
// then reports failure, which is cpp-httplib's one way of closing a keep-alive connection.
void SendClosing(Response& res, const ApiError& e, bool setLength) {
    res.status = HttpStatusOf(e.code);
    res.set_header("Connection", "close");
    res.set_header("Cache-Control", "no-store");
    // The provider runs after this function has returned, so the lambda holds a share of the body;
    // a reference to a local string would dangle by then.
    auto body = std::make_shared<std::string>(ErrorBody(e.code, e.what()));
    // Screen asks for this when it answers in place of "100 Continue"; on its other path the
    // header is left to cpp-httplib, which knows the size from the provider.
    if (setLength) res.set_header("Content-Length", std::to_string(body->size()));
    res.set_content_provider(
        body->size(), kJson,
        [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            sink.write(body->data() + offset, length);
            return false;
        });
}

// A braced list of pairs that each start with a string becomes a JSON object in nlohmann::json.
// The key names are what clients read, so renaming one changes the protocol even if the struct
// field stays the same.
json GrantJson(const SessionGrant& g) {
    return {{"uid", g.account.uid},
            {"email", g.account.email},
            {"displayName", g.account.displayName},
            {"accessToken", g.accessToken},
            {"refreshToken", g.refreshToken},
            {"tokenType", "Bearer"},
            {"expiresIn", g.accessExpiresIn},
            {"refreshExpiresIn", g.refreshExpiresIn}};
}

json PlayerGrantJson(const PlayerGrant& g) {
    return {{"playerId", g.playerId},
            {"environment", g.environment},
            {"accessToken", g.accessToken},
            {"refreshToken", g.refreshToken},
            {"tokenType", "Bearer"},
            {"expiresIn", g.accessExpiresIn},
            {"refreshExpiresIn", g.refreshExpiresIn}};
}

// "a,b,c" of a query parameter, each key URL-decoded already by the server.
std::vector<std::string> KeyList(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The test is <= so that a trailing comma still yields its empty last key: for "a," start
    // becomes 2, equal to the size, and the second pass adds "". In the same way "" gives one
    // empty key and "a,,b" gives three keys with an empty one in the middle. Nothing is dropped or
    // trimmed here.
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        out.push_back(
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

json AccountJson(const AccountView& a) {
    return {{"uid", a.uid}, {"email", a.email}, {"displayName", a.displayName}};
}

// Pages of the reset flow: nothing may be loaded, framed, cached or told where it came from.
void SendPage(Response& res, int status, const std::string& html) {
    res.status = status;
    // default-src 'none' blocks scripts, styles and images alike, so anything added to the pages'
    // HTML that has to load needs a change here. form-action 'self' is what still lets the form
    // post back to /reset.
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; form-action 'self'; frame-ancestors 'none'");
    // The address of the form page contains the reset token, and without this header it could be
    // passed on as the referrer.
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("X-Frame-Options", "DENY");
    res.set_content(html, kHtml);
}

// Returns 0 to 15, or -1 for a byte that is not a hex digit, which UrlDecode tests before it
// combines two of them.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> UrlDecode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%') {
            // Both hex digits must lie inside the text: in "%4" the size is 2 and i + 2 is 2, so
            // the escape is cut short and the whole text is refused.
            if (i + 2 >= s.size()) return std::nullopt;
            const int hi = HexDigit(s[i + 1]);
            const int lo = HexDigit(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // "%2B" gives 2 * 16 + 11 = 43, the plus sign. Escaping is how a real plus gets
            // through, since a bare one was turned into a space above.
            out += char(hi * 16 + lo);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// application/x-www-form-urlencoded fields; nullopt for a malformed body or a repeated field.
std::optional<std::map<std::string, std::string>> ParseForm(std::string_view body) {
    std::map<std::string, std::string> out;
    while (!body.empty()) {
        const std::size_t amp = body.find('&');
        std::string_view pair = body.substr(0, amp);
        // The rest is cut off before the pair is examined, so the continue below cannot loop
        // forever on an empty pair such as the one in "a=1&&b=2".
        body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        // Splitting on & and = comes before decoding, so an escaped %26 or %3D inside a value
        // stays part of it. Only the first = divides: "a=b=c" has the value "b=c", and "a" alone
        // has an empty value.
        auto name = UrlDecode(pair.substr(0, eq));
        auto value =
            UrlDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        // emplace does not overwrite, and its second member is false when the name is already
        // there. Refusing the repeat leaves no doubt about which of two values counts. Names are
        // compared after decoding, so two spellings of one name also collide.
        if (!name || !value || !out.emplace(*name, *value).second) return std::nullopt;
    }
    return out;
}

std::string CookieValue(const Request& req, std::string_view name) {
    // A request may carry several Cookie headers, so each is searched in turn. The first cookie
    // with the name wins.
    const std::size_t n = req.get_header_value_count("Cookie");
    for (std::size_t i = 0; i < n; ++i) {
        const std::string header = req.get_header_value("Cookie", i);
        std::string_view h = header;
        while (!h.empty()) {
            const std::size_t semi = h.find(';');
            std::string pair = Trim(h.substr(0, semi));
            h = semi == std::string_view::npos ? std::string_view() : h.substr(semi + 1);
            const std::size_t eq = pair.find('=');
            // Comparing exactly the eq characters before the = against the whole name means that
            // neither a longer nor a shorter cookie name matches. The value is everything after
            // the first =, so it may contain further = signs.
            if (eq != std::string::npos && pair.compare(0, eq, name) == 0)
                return pair.substr(eq + 1);
        }
    }
    return "";
}

// "/v1/users/x/record" as {"v1", "users", "x", "record"}; "" for an empty segment.
std::vector<std::string_view> Segments(std::string_view path) {
    std::vector<std::string_view> out;
    // Only one leading slash is removed. "/" gives one empty segment, and "/v1/health/" gives
    // "v1", "health" and "", which has one segment too many to match the health route.
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    while (true) {
        const std::size_t slash = path.find('/');
        // The segments are views into the caller's path, so that text must outlive the returned
        // vector.
        out.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return out;
}

// Keeps a very long path from filling the log; it serves log entries only, while matching uses the
// full path.
std::string ShortPath(const std::string& path) {
    return path.size() <= 200 ? path : path.substr(0, 200) + "...";
}

}  // namespace

// Sets up the library server but opens no port and adds no routes; Bind and Mount do that. The
// callbacks capture this, so the object must stay at its address for as long as svr_ can call
// them.
HttpService::HttpService(const ServerConfig& config, JsonLog& log) : config_(config), log_(log) {
    const HttpSettings& h = config_.http;
    // cpp-httplib calls this when it starts to listen and takes ownership of the pool. The two
    // numbers are captured by value, so the callback does not depend on the local reference h.
    svr_.new_task_queue = [workers = h.workers, cap = h.maxConnections] {
        return new ConnectionPool(workers, cap);
    };
    // Small answers go out at once instead of waiting to be joined with later data.
    svr_.set_tcp_nodelay(true);
    // Only SO_REUSEADDR (cpp-httplib's default adds SO_REUSEPORT, which would let a second
    // server share the port unnoticed); and the listening socket is kept to widen its backlog.
    svr_.set_socket_options([this](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listenSocket_ = sock;
    });
    svr_.set_keep_alive_max_count(std::size_t(h.keepAliveMaxCount));
    svr_.set_keep_alive_timeout(h.keepAliveTimeout);
    svr_.set_read_timeout(h.readTimeout, 0);
    svr_.set_write_timeout(h.writeTimeout, 0);
    // The library knows a single limit for every path, so it gets the largest one. The tighter
    // limit for each path is applied in Screen through BodyLimit.
    svr_.set_payload_max_length(std::max(h.bodyLimit, BodyLimit("/v1/cloud-save/")));
    svr_.set_pre_routing_handler(
        [this](const Request& req, Response& res) { return Screen(req, res, false); });
    // Runs when a client sends "Expect: 100-continue" and waits before it uploads. Returning 100
    // tells it to go on; returning the status of a refusal ends the exchange before the body is
    // sent.
    svr_.set_expect_100_continue_handler([this](const Request& req, Response& res) {
        return Screen(req, res, true) == httplib::Server::HandlerResponse::Handled ? res.status
                                                                                   : 100;
    });
    // Answers cpp-httplib makes itself (a request line it cannot read, a URI too long) in the
    // same JSON form as every other error.
    svr_.set_error_handler(httplib::Server::HandlerWithResponse([](const Request&, Response& res) {
        // An answer that already has content is left as it is. The provider has to be tested as
        // well, because SendClosing leaves res.body empty and its message would otherwise be
        // replaced here.
        if (!res.body.empty() || res.content_provider_) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        // The starting values serve the remaining client errors, such as a bad request line; the
        // branches below override them by status. res.status itself is not changed.
        ErrorCode code = ErrorCode::MalformedBody;
        std::string message = "the request could not be read";
        if (res.status == 404) {
            code = ErrorCode::NotFound;
            message = "no such resource";
        } else if (res.status == 405) {
            code = ErrorCode::MethodNotAllowed;
            message = "this method is not served";
        } else if (res.status == 413) {
            code = ErrorCode::PayloadTooLarge;
            message = "the body is too large";
        } else if (res.status >= 500) {
            code = ErrorCode::Internal;
            message = "internal error";
        }
        res.set_content(ErrorBody(code, message), kJson);
        return httplib::Server::HandlerResponse::Handled;
    }));
    // Dispatch catches what derives from std::exception, so this is left for other thrown types
    // and for exceptions raised outside its try block. The client is told nothing about the cause.
    svr_.set_exception_handler([this](const Request&, Response& res, std::exception_ptr) {
        log_.Error("internal_error", {{"where", "http"}});
        SendError(res, ApiError(ErrorCode::Internal, "internal error"));
    });
}

// Judges a request by its headers alone. Unhandled lets it go on to routing; Handled means the
// refusal is already in res. The same checks serve the pre-routing handler and the 100-continue
// handler, and fromExpect tells which of them is asking.
httplib::Server::HandlerResponse HttpService::Screen(const Request& req, Response& res,
                                                     bool fromExpect) {
    using HR = httplib::Server::HandlerResponse;
    std::optional<ApiError> refusal;
    // The size check below needs a length stated in advance, which a chunked body does not have.
    if (req.has_header("Transfer-Encoding")) {
        refusal.emplace(ErrorCode::LengthRequired,
                        "send the body with a Content-Length, not in chunks");
    } else if (req.get_header_value_count("Content-Length") > 1) {
        // Two lengths could disagree about where the body ends, and with it where the next request
        // on the connection begins.
        refusal.emplace(ErrorCode::MalformedBody, "more than one Content-Length");
    } else if (req.has_header("Content-Length")) {
        const std::string v = req.get_header_value("Content-Length");
        uint64_t n = 0;
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        // The whole value must be digits that fit in 64 bits. For an unsigned type from_chars
        // accepts no minus sign, so "-1" fails here, as do "+5", "12 " and an empty value.
        if (v.empty() || ec != std::errc() || end != v.data() + v.size()) {
            refusal.emplace(ErrorCode::MalformedBody, "the Content-Length is not a number");
        } else if (n > BodyLimit(req.path)) {
            refusal.emplace(ErrorCode::PayloadTooLarge,
                            fmt::format("the body is larger than {} bytes", BodyLimit(req.path)));
        }
    }
    if (!refusal) return HR::Unhandled;
    // The body may still be on its way and is not read, so the connection has to end: on a kept
    // connection its bytes would be taken for the next request.
    SendClosing(res, *refusal, fromExpect);
    // Dispatch writes the log line for requests that reach it. A refused one does not, so it is
    // logged here, without a duration.
    log_.Info("request", {{"method", req.method},
                          {"path", ShortPath(req.path)},
                          {"status", res.status},
                          {"client", req.remote_addr}});
    return HR::Handled;
}

// Shared by the constructor, for the server-wide ceiling, and by Screen, for each request; a new
// path with a larger limit has to be added to both.
std::size_t HttpService::BodyLimit(const std::string& path) const {
    // A cloud save carries up to its item limit of values, each up to the value limit, with
    // room for keys and the JSON around them.
    if (path.rfind("/v1/cloud-save/", 0) == 0) {
        const PlayerSettings& p = config_.players;
        // With settings of 20 items and 5120 bytes a value, this is 20 * (5120 + 512) + 1024 =
        // 113664 bytes. The cast comes before the multiplication so that it is done in
        // std::size_t. max keeps a larger general limit in force.
        return std::max(config_.http.bodyLimit,
                        std::size_t(p.maxItemsPerSave) * (p.maxValueBytes + 512) + 1024);
    }
    return config_.http.bodyLimit;
}

// Opens the port and returns its number, or -1 after logging the failure. Connections can queue
// from here on, but none is answered until Serve runs.
int HttpService::Bind() {
    const HttpSettings& h = config_.http;
    int port = -1;
    // Port 0 asks the system for any free port, so the caller has to use the returned number
    // instead of the configured one.
    if (h.port == 0) {
        port = svr_.bind_to_any_port(h.host);
    } else if (svr_.bind_to_port(h.host, h.port)) {
        port = h.port;
    }
    if (port <= 0) {
        log_.Error("listen_failed", {{"host", h.host}, {"port", h.port}});
        return -1;
    }
    // cpp-httplib listens with a backlog of 5: a burst of new connections overflows it, and
    // connections the kernel had to drop then end in resets. Listening again only widens it.
    if (listenSocket_ >= 0 && ::listen(listenSocket_, SOMAXCONN) != 0) {
        // A failure here is not fatal: the socket is already listening with the smaller backlog,
        // so the server goes on.
        log_.Warn("backlog_unchanged", {{"reason", std::strerror(errno)}});
    }
    return port;
}

// Blocks the calling thread until the server stops, so Stop has to be called from another one.
bool HttpService::Serve() {
    return svr_.listen_after_bind();
}

void HttpService::Stop() {
    svr_.stop();
}

bool HttpService::Running() const {
    return svr_.is_running();
}

// Routes are kept in the order they are added, and Dispatch takes the first that fits. A "*"
// segment stands for exactly one segment that is not empty.
void HttpService::Add(std::string method, const std::string& pattern, Handler handler) {
    std::vector<std::string> segments;
    for (std::string_view v : Segments(pattern)) segments.emplace_back(v);
    routes_.push_back({std::move(method), std::move(segments), std::move(handler)});
}

// Throws when the client has used up its allowance and otherwise returns. Handlers call it first,
// so requests with unreadable bodies count as well and cost no parsing.
void HttpService::LimitClient(const char* kind, const BucketRule& rule, const Request& req) {
    if (!config_.rateLimits.enabled) return;
    // The result is the number of seconds to wait, and it travels in the ApiError to become the
    // Retry-After header. Zero means the request may go on.
    const int wait = limiter_.Take(kind, req.remote_addr, rule);
    if (wait > 0) {
        throw ApiError(ErrorCode::RateLimited,
                       "too many requests from this client; try again later", wait);
    }
}

// Goes through the whole table even after a match, because a path known under other methods has to
// be answered with 405 and the list of those methods, not with 404.
void HttpService::Dispatch(const std::string& method, const Request& req, Response& res) {
    const auto start = std::chrono::steady_clock::now();
    const Route* found = nullptr;
    Params params;
    std::string allowed;
    // These views point into req.path, which lives as long as the request.
    const std::vector<std::string_view> path = Segments(req.path);
    for (const Route& r : routes_) {
        if (r.segments.size() != path.size()) continue;
        Params p;
        bool match = true;
        for (std::size_t i = 0; i < path.size() && match; ++i) {
            if (r.segments[i] == "*") {
                // Each wildcard adds its text in pattern order.
                // "/v1/users/u1/record/gear/versions/3/restore" fills p with "u1", "gear" and "3",
                // which the handler reads as p[0], p[1] and p[2]. Adding a wildcard to a pattern
                // shifts the numbers after it.
                match = !path[i].empty();
                p.emplace_back(path[i]);
            } else {
                match = r.segments[i] == path[i];
            }
        }
        if (!match) continue;
        // Collected for each route whose path fits, before the method is compared. DELETE on
        // "/v1/users/u1/record" ends with "GET, PUT".
        allowed += (allowed.empty() ? "" : ", ") + r.method;
        if (r.method == method && !found) {
            found = &r;
            params = std::move(p);
        }
    }
    // The two routing refusals are thrown inside the try as well, so they take the same way to an
    // error answer as those of the handlers.
    try {
        if (!found && allowed.empty()) throw ApiError(ErrorCode::NotFound, "no such resource");
        if (!found) {
            // Set before the throw, since SendError adds to the headers and does not clear them.
            res.set_header("Allow", allowed);
            throw ApiError(ErrorCode::MethodNotAllowed, "use " + allowed);
        }
        found->handler(req, res, params);
    } catch (const ApiError& e) {
        SendError(res, e);
    } catch (const StorageUnavailable& e) {
        log_.Error("storage_unavailable", {{"reason", e.what()}});
        // The reason goes to the log, while the client gets a fixed text and the advice to retry
        // after 1 second.
        SendError(res, ApiError(ErrorCode::StorageUnavailable,
                                "storage is unavailable; try again shortly", 1));
    } catch (const std::exception& e) {
        log_.Error("internal_error", {{"reason", e.what()}, {"path", ShortPath(req.path)}});
        SendError(res, ApiError(ErrorCode::Internal, "internal error"));
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Reached after success and after each error caught above, so those requests leave one line
    // with their final status. The time is rounded to a tenth: 12.345 ms becomes 123.45, then 123,
    // then 12.3.
    log_.Info("request", {{"method", req.method},
                          {"path", ShortPath(req.path)},
                          {"status", res.status},
                          {"ms", std::round(ms * 10) / 10},
                          {"client", req.remote_addr}});
}

// Fills the route table and connects it to the library. Call it once: a second call would add each
// route again and replace the services that the first handlers refer to.
void HttpService::Mount(const Services& services, const std::string& publicUrl) {
    services_.emplace(services);
    origin_ = Lower(publicUrl);
    // Browsers do not keep a Secure cookie that arrives over plain http, so the attribute depends
    // on the public URL.
    secureCookies_ = origin_.rfind("https://", 0) == 0;
    // s and limits refer to data reached through members, not to locals. Handlers that capture
    // them by reference therefore remain valid after Mount has returned.
    Services& s = *services_;
    const RateLimitSettings& limits = config_.rateLimits;

    Add("GET", "/v1/health", [&s](const Request&, Response& res, const Params&) {
        // An empty read transaction makes the health check depend on the storage: if it throws,
        // Dispatch sends an error instead of "ok".
        s.storage.Run(Storage::Mode::Read, [](StorageTx&) {});
        SendJson(res, 200, {{"status", "ok"}, {"schema", s.storage.SchemaVersion()}});
    });

    Add("POST", "/v1/accounts",
        [this, &s, &limits](const Request& req, Response& res, const Params&) {
            LimitClient("sign-up", limits.signUp, req);
            const json body = ReadJson(req);
            // A misspelled or unsupported key is reported to the client instead of being silently
            // ignored.
            RefuseUnknownFields(body, {"email", "password", "displayName"});
            const auto grant =
                s.accounts.Register(OptionalText(body, "email"), OptionalText(body, "password"),
                                    OptionalText(body, "displayName"));
            SendJson(res, 201, GrantJson(grant));
        });
    Add("GET", "/v1/accounts/me", [&s](const Request& req, Response& res, const Params&) {
        SendJson(res, 200, AccountJson(s.accounts.Me(BearerToken(req))));
    });
    Add("PATCH", "/v1/accounts/me", [&s](const Request& req, Response& res, const Params&) {
        const json body = ReadJson(req);
        RefuseUnknownFields(body, {"displayName"});
        SendJson(res, 200,
                 AccountJson(s.accounts.SetDisplayName(BearerToken(req),
                                                       OptionalText(body, "displayName"))));
    });

    Add("POST", "/v1/sessions",
        [this, &s, &limits](const Request& req, Response& res, const Params&) {
            LimitClient("sign-in", limits.signIn, req);
            const json body = ReadJson(req);
            RefuseUnknownFields(body, {"email", "password"});
            SendJson(res, 200,
                     GrantJson(s.accounts.SignIn(OptionalText(body, "email"),
                                                 OptionalText(body, "password"))));
        });
    Add("POST", "/v1/sessions/google",
        [this, &s, &limits](const Request& req, Response& res, const Params&) {
            // Uses the same kind and rule as the password sign-in, so switching between the ways
            // to sign in does not give a client a fresh allowance.
            LimitClient("sign-in", limits.signIn, req);
            const json body = ReadJson(req);
            RefuseUnknownFields(body, {"idToken", "nonce"});
            const auto token = OptionalText(body, "idToken");
            // Checked before the server's own setup, so a request without a token gets the same
            // answer whether or not Google sign-in is configured.
            if (!token || token->empty())
                throw ApiError(ErrorCode::MissingField, "idToken: missing");
            if (!s.google.configured()) {
                throw ApiError(ErrorCode::GoogleNotOffered,
                               "Google sign-in is not offered by this server");
            }
            VerifiedIdentity id;
            try {
                id = s.google.Verify(*token, OptionalText(body, "nonce"));
            } catch (const IdTokenRefused& e) {
                log_.Info("google_refused", {{"reason", e.what()}});
                throw ApiError(ErrorCode::IdTokenRefused,
                               std::string("the Google ID token was refused: ") + e.what());
            }
            SendJson(
                res, 200,
                GrantJson(s.accounts.SignInWithIdentity(id.issuer, id.subject, id.email, id.name)));
        });
    Add("POST", "/v1/sessions/refresh",
        [this, &s, &limits](const Request& req, Response& res, const Params&) {
            LimitClient("sign-in", limits.signIn, req);
            const json body = ReadJson(req);
            RefuseUnknownFields(body, {"refreshToken"});
            SendJson(res, 200, GrantJson(s.accounts.Refresh(OptionalText(body, "refreshToken"))));
        });
    Add("DELETE", "/v1/sessions/current", [&s](const Request& req, Response& res, const Params&) {
        s.accounts.SignOut(BearerToken(req));
        // 204 has no body, so SendJson does not fit, and its no-store header is set by hand.
        res.status = 204;
        res.set_header("Cache-Control", "no-store");
    });

    Add("POST", "/v1/password-resets",
        [this, &s, &limits](const Request& req, Response& res, const Params&) {
            LimitClient("reset", limits.reset, req);
            const json body = ReadJson(req);
            RefuseUnknownFields(body, {"email"});
            s.resets.Request(OptionalText(body, "email"));
            // The answer is worded the same whether or not the address has an account, so it
            // cannot be used to find out who is registered.
            SendJson(res, 202,
                     {{"message", "if an account has this address, a reset link is on its way"}});
        });

    const std::string user = "/v1/users/*/record";
    Add("GET", user, [&s](const Request& req, Response& res, const Params& p) {
        SendJson(res, 200, s.records.Get(BearerToken(req), p[0]));
    });
    Add("PUT", user, [&s](const Request& req, Response& res, const Params& p) {
        const std::string token = BearerToken(req);
        const json body = ReadJson(req);
        // The save conditions come from headers and not from the body, so the body holds nothing
        // but the record. A malformed header throws before Save is called.
        SendJson(res, 200, s.records.Save(token, p[0], body, SaveConditionsOf(req)));
    });
    // p[0] is the user and p[1] the item. The extra segment keeps this apart from the whole-record
    // PUT above, since Dispatch compares the segment counts first.
    Add("PUT", user + "/*", [&s](const Request& req, Response& res, const Params& p) {
        const json body = ReadJson(req);
        SendJson(res, 200, s.records.SaveItem(BearerToken(req), p[0], p[1], body));
    });
    Add("GET", user + "/*/versions", [&s](const Request& req, Response& res, const Params& p) {
        SendJson(res, 200, s.records.Versions(BearerToken(req), p[0], p[1]));
    });
    Add("POST", user + "/*/versions/*/restore",
        [&s](const Request& req, Response& res, const Params& p) {
            SendJson(res, 200, s.records.Restore(BearerToken(req), p[0], p[1], p[2]));
        });

    // Without a player service these routes are not added at all, and their paths answer 404 like
    // unknown ones.
    if (s.players) MountPlayers(*s.players);
    Add("GET", "/v1/ads/creatives", [&s](const Request&, Response& res, const Params&) {
        if (s.adCreatives.empty())
            throw ApiError(ErrorCode::NotFound, "this server serves no ad creatives");
        res.status = 200;
        // no-cache lets a client keep a copy but makes it ask again before each use, unlike the
        // no-store of the other answers. The text is sent as it is, without being parsed.
        res.set_header("Cache-Control", "no-cache");
        res.set_content(s.adCreatives, kJson);
    });

    Add("GET", "/reset",
        [this](const Request& req, Response& res, const Params&) { ResetForm(req, res); });
    Add("POST", "/reset",
        [this](const Request& req, Response& res, const Params&) { ResetPost(req, res); });

    // The library gets one catch-all pattern per method, so matching, 404 and 405 are all decided
    // in Dispatch. A route added with a method outside this list would never be reached.
    for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
        auto dispatch = [this, m = std::string(method)](const Request& req, Response& res) {
            Dispatch(m, req, res);
        };
        const std::string m(method);
        if (m == "GET") svr_.Get(".*", dispatch);
        if (m == "POST") svr_.Post(".*", dispatch);
        if (m == "PUT") svr_.Put(".*", dispatch);
        if (m == "PATCH") svr_.Patch(".*", dispatch);
        if (m == "DELETE") svr_.Delete(".*", dispatch);
    }
}

// The handlers keep a reference to players, so it has to outlive the server's last request.
void HttpService::MountPlayers(PlayerCore& players) {
    const RateLimitSettings& limits = config_.rateLimits;
    Add("GET", "/v1/players/environments",
        [&players](const Request&, Response& res, const Params&) {
            SendJson(res, 200, {{"environments", players.environments()}});
        });
    Add("POST", "/v1/players/anonymous",
        [this, &players, &limits](const Request& req, Response& res, const Params&) {
            // Shares kind and rule with the account sign-ins, so both draw on one allowance per
            // client address.
            LimitClient("sign-in", limits.signIn, req);
            const json body = ReadJson(req);
            RefuseUnknownFields(body, {"secret", "environment"});
            SendJson(res, 200,
                     PlayerGrantJson(players.SignInAnonymously(OptionalText(body, "secret"),
                                                               OptionalText(body, "environment"))));
        });
    Add("POST", "/v1/players/anonymous/refresh",
        [this, &players, &limits](const Request& req, Response& res, const Params&) {
            LimitClient("sign-in", limits.signIn, req);
            const json body = ReadJson(req);
            RefuseUnknownFields(body, {"refreshToken"});
            SendJson(res, 200,
                     PlayerGrantJson(players.Refresh(OptionalText(body, "refreshToken"))));
        });
    Add("POST", "/v1/players/anonymous/sign-out",
        [&players](const Request& req, Response& res, const Params&) {
            players.SignOut(BearerToken(req));
            res.status = 204;
            res.set_header("Cache-Control", "no-store");
        });
    Add("GET", "/v1/players/me/name", [&players](const Request& req, Response& res, const Params&) {
        SendJson(res, 200, players.Name(BearerToken(req)));
    });
    Add("PUT", "/v1/players/me/name", [&players](const Request& req, Response& res, const Params&) {
        const std::string token = BearerToken(req);
        const json body = ReadJson(req);
        RefuseUnknownFields(body, {"name"});
        SendJson(res, 200, players.SetName(token, OptionalText(body, "name")));
    });
    Add("POST", "/v1/cloud-save/items",
        [&players](const Request& req, Response& res, const Params&) {
            const std::string token = BearerToken(req);
            const json body = ReadJson(req);
            RefuseUnknownFields(body, {"items"});
            // On a const json, operator[] must not be given a missing key, so this test has to
            // come before body["items"] below. The kind of value found there is left for Save to
            // judge.
            if (!body.contains("items")) throw ApiError(ErrorCode::MissingField, "items: missing");
            players.Save(token, body["items"]);
            res.status = 204;
            res.set_header("Cache-Control", "no-store");
        });
    Add("GET", "/v1/cloud-save/items",
        [&players](const Request& req, Response& res, const Params&) {
            // A missing parameter is refused here, but "keys=" is present and empty, and KeyList
            // turns it into one empty key.
            if (!req.has_param("keys")) throw ApiError(ErrorCode::MissingField, "keys: missing");
            SendJson(res, 200,
                     players.Load(BearerToken(req), KeyList(req.get_param_value("keys"))));
        });
    Add("DELETE", "/v1/cloud-save/items/*",
        [&players](const Request& req, Response& res, const Params& p) {
            players.Delete(BearerToken(req), p[0]);
            res.status = 204;
            res.set_header("Cache-Control", "no-store");
        });
    Add("GET", "/v1/cloud-save/keys", [&players](const Request& req, Response& res, const Params&) {
        SendJson(res, 200, players.Keys(BearerToken(req)));
    });
}

void HttpService::ResetForm(const Request& req, Response& res) {
    const std::string token = req.get_param_value("token");
    // Opening the link just looks at the token; using it up is left to the post. A mail program
    // that fetches links in advance therefore does not spend it.
    if (!services_->resets.Usable(token)) {
        SendPage(res, 400,
                 ResetMessagePage("Link no longer valid",
                                  "This reset link is unknown, used or expired. Ask for a new "
                                  "one in the game."));
        return;
    }
    // The same random value goes into the cookie and into a form field, and ResetPost asks for
    // both to agree. Another site can make a browser send a form, but it cannot read this value to
    // put it there.
    const std::string csrf = NewToken();
    // Path=/reset keeps the cookie off all API requests, HttpOnly hides it from scripts, and it
    // lasts 3600 seconds, one hour.
    res.set_header("Set-Cookie", std::string(kCsrfCookie) + "=" + csrf +
                                     "; Path=/reset; Max-Age=3600; HttpOnly; SameSite=Strict" +
                                     (secureCookies_ ? "; Secure" : ""));
    SendPage(res, 200, ResetFormPage(token, csrf, ""));
}

// Checks origin, media type, form and cookie in that order, each with its own answer and return,
// and only then hands the reset token to the service. A post refused on the way leaves the token
// untouched.
void HttpService::ResetPost(const Request& req, Response& res) {
    // Our own form posts with our origin, or with "null" when the page's no-referrer policy
    // hides it; a browser then still says the post came from the same origin.
    const std::string origin = Lower(req.get_header_value("Origin"));
    // A missing Origin header reads as "", which does not equal a public URL, so such a post is
    // refused. "null" alone is not enough, since pages of other sites can send it too;
    // Sec-Fetch-Site has to confirm it.
    const bool sameOrigin =
        origin == origin_ ||
        (origin == "null" && Lower(req.get_header_value("Sec-Fetch-Site")) == "same-origin");
    if (!sameOrigin) {
        SendPage(res, 403,
                 ResetMessagePage("Refused", "This form can only be sent from its own page."));
        return;
    }
    if (!IsMediaType(req.get_header_value("Content-Type"), "application/x-www-form-urlencoded")) {
        SendPage(res, 415, ResetMessagePage("Refused", "The form was not sent as a form."));
        return;
    }
    const auto form = ParseForm(req.body);
    if (!form) {
        SendPage(res, 400, ResetMessagePage("Refused", "The form could not be read."));
        return;
    }
    // A missing field reads as an empty string, so it takes the same path as one left blank.
    auto field = [&](const char* name) {
        auto it = form->find(name);
        return it == form->end() ? std::string() : it->second;
    };
    const std::string token = field("token");
    const std::string csrf = field("csrf");
    const std::string cookie = CookieValue(req, kCsrfCookie);
    // The empty tests are needed because two missing values would compare as equal. The comparison
    // takes the same time wherever the values differ, so timing tells nothing about them.
    if (csrf.empty() || cookie.empty() || !ConstantTimeEqual(csrf, cookie)) {
        SendPage(res, 403,
                 ResetMessagePage("Refused",
                                  "The form has expired. Open the link from the mail again."));
        return;
    }
    // Refusals are caught here because Dispatch would answer them in JSON, while a person in a
    // browser needs a page.
    try {
        services_->resets.Complete(token, field("password"), field("password2"));
    } catch (const ApiError& e) {
        if (e.code == ErrorCode::InvalidResetToken) {
            SendPage(res, 400,
                     ResetMessagePage("Link no longer valid",
                                      "This reset link is unknown, used or expired. Ask for a "
                                      "new one in the game."));
            return;
        }
        std::string problem = "Choose a password of at least 8 characters.";
        if (e.code == ErrorCode::PasswordsDiffer) problem = "The two passwords differ.";
        if (e.code == ErrorCode::PasswordTooLong) problem = "That password is too long.";
        // The form comes back with the same token and csrf value, and the cookie is not touched,
        // so the next try passes the checks above.
        SendPage(res, 400, ResetFormPage(token, csrf, problem));
        return;
    }
    // Max-Age=0 deletes the cookie. Name and Path have to match those set in ResetForm, or the
    // browser would keep the old one beside it.
    res.set_header("Set-Cookie", std::string(kCsrfCookie) +
                                     "=; Path=/reset; Max-Age=0; HttpOnly; SameSite=Strict" +
                                     (secureCookies_ ? "; Secure" : ""));
    SendPage(res, 200, ResetDonePage());
}

}  // namespace kelp::server
