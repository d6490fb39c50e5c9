#pragma once
// Checks OpenID ID tokens (Google's) with libcjose. The header's `alg` must be exactly RS256,
// checked before anything else is read: the algorithm is never taken from the token. The key
// is found by `kid` among the issuer's published keys (a JWKS file or URL, read again at most
// once a minute when a kid is unknown). Then `iss` must be listed, `aud` hold a configured
// client id (with several audiences, `azp` must be one), and exp, iat and nbf hold within the
// allowed clock skew. What comes out is the identity (issuer, subject) with the profile claims.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kelp::server {

struct IdTokenSettings {
    /// Accepted `iss` values.
    std::vector<std::string> issuers;
    /// Accepted audiences (the OAuth client ids of the game); empty: no token is accepted.
    std::vector<std::string> clientIds;
    /// Where the keys are: a file path, or an https URL (http only to loopback).
    std::string jwks;
    int64_t skewSeconds = 60;
    /// Least time between two reads of the keys.
    int64_t refetchSeconds = 60;
};

struct VerifiedIdentity {
    std::string issuer;
    std::string subject;
    std::string email;  // "" when the token has none
    std::string name;
};

/// Why a token was refused; the message names the check, never the token.
struct IdTokenRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class IdTokenVerifier {
  public:
    using Clock = std::function<int64_t()>;
    explicit IdTokenVerifier(IdTokenSettings settings, Clock now = nullptr);
    ~IdTokenVerifier();
    IdTokenVerifier(const IdTokenVerifier&) = delete;
    IdTokenVerifier& operator=(const IdTokenVerifier&) = delete;

    bool configured() const { return !settings_.clientIds.empty(); }

    /// The identity `token` proves; throws IdTokenRefused. `nonce`, when given, must equal
    /// the token's.
    VerifiedIdentity Verify(const std::string& token, const std::optional<std::string>& nonce);

  private:
    struct Keys;
    std::shared_ptr<const Keys> KeysFor(const std::string& kid, bool& found);
    std::shared_ptr<const Keys> Load(std::string& error);

    IdTokenSettings settings_;
    Clock now_;
    std::mutex mutex_;
    std::shared_ptr<const Keys> keys_;
    std::optional<std::chrono::steady_clock::time_point> lastLoad_;
};

}  // namespace kelp::server
