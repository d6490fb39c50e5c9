#pragma once
// An OpenID issuer for tests, served in-process on an ephemeral 127.0.0.1 port: a discovery
// document, an authorization endpoint that approves or denies at once (redirecting to the given
// redirect_uri with code and state, or with error=access_denied), a token endpoint that checks
// the authorization code, the redirect, the client id and the PKCE S256 verifier and answers
// with an ID token, and the JWKS. Its RSA key is made when it starts. It also mints tokens
// directly, good and forged, for tests of the side that verifies them.
//
// Typical use:
//   FakeOpenIdIssuer issuer;                 // serving once constructed
//   issuer.issuer();                         // "http://127.0.0.1:PORT" (the discovery base)
//   issuer.SetDecision(FakeOpenIdIssuer::Decision::Deny);
//   std::string token = issuer.SignIdToken({{"nonce", "n"}});
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace kelp::testing {

class FakeOpenIdIssuer {
  public:
    struct Options {
        std::string clientId = "kelp-test-client.apps.example";
        std::string subject = "110000000000000000001";
        std::string email = "google.player@example.com";
        std::string name = "Google Player";
        /// Lifetime of the ID tokens it issues.
        int64_t tokenSeconds = 3600;
    };

    /// What the authorization endpoint does with the next requests.
    enum class Decision {
        Approve,     // redirect with code and the request's state
        Deny,        // redirect with error=access_denied and the state
        WrongState,  // redirect with a code and a state other than the request's
        TokenError,  // approve, but the token endpoint then refuses the code (invalid_grant)
    };

    FakeOpenIdIssuer();
    explicit FakeOpenIdIssuer(Options options);
    ~FakeOpenIdIssuer();
    FakeOpenIdIssuer(const FakeOpenIdIssuer&) = delete;
    FakeOpenIdIssuer& operator=(const FakeOpenIdIssuer&) = delete;

    /// "http://127.0.0.1:PORT": the `iss` of its tokens; discovery at
    /// issuer() + "/.well-known/openid-configuration".
    std::string issuer() const;
    int port() const;
    const std::string& clientId() const;
    /// The key id of its signing key.
    const std::string& keyId() const;
    /// The public keys as served at the JWKS endpoint ({"keys":[...]}).
    std::string JwksJson() const;
    std::string JwksUrl() const;

    void SetDecision(Decision decision);
    /// The account the next approvals sign in as.
    void SetUser(const std::string& subject, const std::string& email, const std::string& name);

    /// Claims of a fresh token: iss, aud and azp (the client id), sub, email, email_verified,
    /// name, iat (now) and exp.
    nlohmann::json DefaultClaims() const;
    /// RS256 with its key, header {alg, kid, typ}. `claims` are merged over DefaultClaims(); a
    /// null value removes that claim.
    std::string SignIdToken(const nlohmann::json& claims = nlohmann::json::object()) const;
    /// RS256 with its key under a header of the caller's choice (merged over {alg, kid, typ}).
    std::string SignWithHeader(const nlohmann::json& header,
                               const nlohmann::json& claims = nlohmann::json::object()) const;
    /// Forged: RS256 under its kid, signed by another RSA key.
    std::string SignWithOtherKey(const nlohmann::json& claims = nlohmann::json::object()) const;
    /// Forged: alg "none", an empty signature.
    std::string UnsignedToken(const nlohmann::json& claims = nlohmann::json::object()) const;
    /// Forged: HS256 under its kid, keyed with the text of its public JWK (the confusion of a
    /// verifier that takes the algorithm from the token).
    std::string HmacWithPublicKey(const nlohmann::json& claims = nlohmann::json::object()) const;

    /// Requests seen by the token endpoint, and the nonce of the last authorization request.
    int tokenRequests() const;
    /// Requests seen by the JWKS endpoint.
    int jwksRequests() const;
    std::string lastNonce() const;

    struct State;

  private:
    std::unique_ptr<State> s_;
};

}  // namespace kelp::testing
