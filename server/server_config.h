#pragma once
// kelp-server's settings: defaults, then a JSON config file (--config), then flags. Secrets
// never come from either: they are read from a secrets file (--secrets, lines of NAME=VALUE)
// or from the environment (KELP_SERVER_NAME), and the config file may not hold one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "server/client_rate_limiter.h"
#include "server/core_settings.h"
#include "server/id_token_verifier.h"
#include "server/password_hasher.h"
#include "server/player_core.h"

namespace kelp::server {

struct HttpSettings {
    std::string host = "127.0.0.1";
    int port = 8080;  // 0: any free port, written to the port file
    /// Threads serving connections: each connection holds one while open.
    int workers = 64;
    /// Connections served at once; more wait to be accepted. At most `workers`, so that an
    /// accepted connection never waits for a thread.
    int maxConnections = 64;
    int keepAliveMaxCount = 100;
    int keepAliveTimeout = 5;
    int readTimeout = 5;
    int writeTimeout = 5;
    std::size_t bodyLimit = 16 * 1024;
};

struct RateLimitSettings {
    bool enabled = true;
    BucketRule signIn{20, 60};
    BucketRule signUp{10, 3600};
    BucketRule reset{10, 3600};
};

struct Secrets {
    /// Keys the tags of masked addresses in the log; optional.
    std::string logKey;
    /// The SMTP account's password, when the relay wants one.
    std::string smtpPassword;
};

/// Mail by SMTP instead of the outbox folder, when `host` is set.
struct SmtpSettings {
    std::string host;
    int port = 25;
    /// "none" (plain; loopback only), "starttls" (required upgrade) or "tls" (implicit, smtps).
    std::string security;
    std::string user;
};

struct ServerConfig {
    std::string db;
    std::string portFile;
    std::string outbox;     // default: "outbox" beside the database
    std::string publicUrl;  // default: http://host:port as bound
    std::string mailFrom = "no-reply@kelp.invalid";
    /// How long a transaction waits for the database before the request is answered 503.
    int busyTimeoutMs = 5000;
    SmtpSettings smtp;
    HttpSettings http;
    RateLimitSettings rateLimits;
    /// Google sign-in: off until client ids are given.
    IdTokenSettings google;
    CoreSettings core;
    /// Anonymous players and their cloud saves.
    PlayerSettings players;
    /// The house-ad creatives served at /v1/ads/creatives (a JSON file as content/ads/ads.json);
    /// none: the route answers 404.
    std::string adCreatives;
    HashCost hashCost;
    unsigned hashParallel = 0;
    Secrets secrets;
};

/// What ParseServerArgs found: a config, or a reason to stop (an error, or the usage).
struct ParsedArgs {
    ServerConfig config;
    std::string error;  // one sentence; empty when the config is good
    bool help = false;
};

/// Reads the flags (argv without the program name), the config file they name and the secrets.
/// `environ` is the process environment ("NAME=VALUE" strings).
ParsedArgs ParseServerArgs(const std::vector<std::string>& args,
                           const std::vector<std::string>& environ);

/// The usage text for --help and errors.
std::string ServerUsage();

/// Checks a public URL: http or https, a host, an optional port, nothing after; returns the
/// reason it is refused, or "".
std::string CheckPublicUrl(const std::string& url);

}  // namespace kelp::server
