#pragma once
// kelp-server's HTTP face on cpp-httplib: the JSON API under /v1 and the reset web page.
// Every request is answered by one route or by a JSON error; a body is refused by its
// announced length before it is read, and after such a refusal the connection is closed, so
// that an unread body is never taken for the next request.
#include <httplib.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/client_rate_limiter.h"
#include "server/server_config.h"

namespace kelp::server {

class AccountCore;
class IdTokenVerifier;
class JsonLog;
class PasswordReset;
class PlayerCore;
class RecordCore;
class Storage;

struct Services {
    Storage& storage;
    AccountCore& accounts;
    RecordCore& records;
    PasswordReset& resets;
    IdTokenVerifier& google;
    /// The player API; not mounted when null.
    PlayerCore* players = nullptr;
    /// The house-ad creatives document; /v1/ads/creatives answers 404 when empty.
    std::string adCreatives;
};

class HttpService {
  public:
    HttpService(const ServerConfig& config, JsonLog& log);

    /// Binds the configured address; the port bound to, or -1 (logged) when it cannot.
    int Bind();
    /// Adds the routes; `publicUrl` is the origin the reset page accepts posts from.
    void Mount(const Services& services, const std::string& publicUrl);
    /// Serves until Stop(); connections already accepted are served to their end.
    bool Serve();
    /// Stops accepting; from any thread, once Running().
    void Stop();
    /// Serve() has begun and not ended.
    bool Running() const;

  private:
    /// The path segments a route's "*" matched, in order.
    using Params = std::vector<std::string>;
    using Handler = std::function<void(const httplib::Request&, httplib::Response&, const Params&)>;
    struct Route {
        std::string method;
        std::vector<std::string> segments;  // of the pattern; "*" matches any one
        Handler handler;
    };

    void Add(std::string method, const std::string& pattern, Handler handler);
    void Dispatch(const std::string& method, const httplib::Request& req, httplib::Response& res);
    httplib::Server::HandlerResponse Screen(const httplib::Request& req, httplib::Response& res,
                                            bool fromExpect);
    void LimitClient(const char* kind, const BucketRule& rule, const httplib::Request& req);
    void MountPlayers(PlayerCore& players);
    /// The largest body a request to `path` may carry.
    std::size_t BodyLimit(const std::string& path) const;
    void ResetForm(const httplib::Request& req, httplib::Response& res);
    void ResetPost(const httplib::Request& req, httplib::Response& res);

    const ServerConfig& config_;
    JsonLog& log_;
    httplib::Server svr_;
    std::vector<Route> routes_;
    ClientRateLimiter limiter_;
    std::optional<Services> services_;
    std::string origin_;
    bool secureCookies_ = false;
    int listenSocket_ = -1;
};

}  // namespace kelp::server
