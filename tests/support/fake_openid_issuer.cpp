/*
 * Runs an OpenID issuer on a loopback port in a background thread, and also signs tokens for tests
 * directly. A sign-in passes through /authorize, which checks the request and stores a grant under
 * a random code, and then /token, which uses up the code, checks the caller against the grant and
 * returns an ID token. The handlers and the test's own calls share one State, whose mutex guards
 * what changes after the start. The signing methods all start from DefaultClaims and differ in
 * key, header or signature, so a test can make a token that is wrong in one chosen way.
 */
#include "tests/support/fake_openid_issuer.h"

#include <cjose/cjose.h>
#include <httplib.h>
#include <sodium.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace kelp::testing {

using json = nlohmann::json;

namespace {

std::string Base64Url(const void* data, std::size_t size) {
    // The length libsodium reports includes the closing NUL, which the resize below cuts off
    // again: 32 bytes give a buffer of 44 and a text of 43 characters.
    std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING),
                    '\0');
    sodium_bin2base64(out.data(), out.size(), static_cast<const unsigned char*>(data), size,
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::string Base64Url(const std::string& text) {
    return Base64Url(text.data(), text.size());
}

// The argument counts random bytes, not characters: 24 bytes become 32 characters.
std::string RandomText(std::size_t bytes) {
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    return Base64Url(raw);
}

int64_t Now() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Being noreturn, it lets callers use a pointer right after its null check. The library's message
// may be null, hence the question mark.
[[noreturn]] void Fail(const char* what, const cjose_err& err) {
    throw std::runtime_error(std::string("fake issuer: ") + what + ": " +
                             (err.message ? err.message : "?"));
}

// The caller owns the key and must release it with cjose_jwk_release. The key id is stored in the
// key, so it appears in the exported JWK too.
cjose_jwk_t* NewRsaKey(const std::string& kid) {
    static const uint8_t kExponent[] = {0x01, 0x00, 0x01};
    cjose_err err{};
    cjose_jwk_t* key = cjose_jwk_create_RSA_random(2048, kExponent, sizeof kExponent, &err);
    if (!key) Fail("RSA key", err);
    if (!cjose_jwk_set_kid(key, kid.data(), kid.size(), &err)) Fail("kid", err);
    return key;
}

std::string PublicJwk(const cjose_jwk_t* key) {
    cjose_err err{};
    // The false leaves the private parts out. The text was allocated by cjose, so it is copied and
    // then freed with cjose's own deallocator.
    char* text = cjose_jwk_to_json(key, false, &err);
    if (!text) Fail("JWK", err);
    std::string out(text);
    cjose_get_dealloc()(text);
    return out;
}

// Produces a compact JWS, three Base64url parts joined by dots. The library reads the algorithm
// from the header, so the header must hold one that fits the key.
std::string Sign(const cjose_jwk_t* key, const json& header, const json& claims) {
    cjose_err err{};
    cjose_header_t* h = cjose_header_new(&err);
    if (!h) Fail("header", err);
    for (const auto& [name, value] : header.items()) {
        const std::string raw = value.is_string() ? value.get<std::string>() : value.dump();
        // A string is set as text and anything else as raw JSON, so that a number, a boolean or an
        // array keeps its type in the header.
        const bool set = value.is_string()
                             ? cjose_header_set(h, name.c_str(), raw.c_str(), &err)
                             : cjose_header_set_raw(h, name.c_str(), raw.c_str(), &err);
        if (!set) {
            cjose_header_release(h);
            Fail("header", err);
        }
    }
    const std::string payload = claims.dump();
    cjose_jws_t* jws = cjose_jws_sign(key, h, reinterpret_cast<const uint8_t*>(payload.data()),
                                      payload.size(), &err);
    // Released before the result is checked, so no path after this one has to free the header.
    cjose_header_release(h);
    if (!jws) Fail("sign", err);
    const char* compact = nullptr;
    if (!cjose_jws_export(jws, &compact, &err)) {
        cjose_jws_release(jws);
        Fail("export", err);
    }
    // The exported text belongs to the JWS, so it must be copied before the JWS is released.
    std::string out(compact);
    cjose_jws_release(jws);
    return out;
}

std::string UrlEncode(const std::string& s) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps isalnum defined and the shift within 0 to 15 for bytes above 127. A
    // slash, 0x2F, becomes %2F and a space becomes %20, not a plus sign.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// A redirect URI the issuer accepts: http on the loopback address, as a native client uses.
bool IsLoopbackRedirect(const std::string& uri) {
    return uri.rfind("http://127.0.0.1:", 0) == 0 || uri.rfind("http://[::1]:", 0) == 0 ||
           uri.rfind("http://localhost:", 0) == 0;
}

}  // namespace

// The handlers keep references to this object, so it has to stay at one address until the server
// thread is joined. The keys, the key id, the public JWK, the port and the client id are set
// before that thread starts and not changed afterwards, so they are read without the lock.
struct FakeOpenIdIssuer::State {
    Options options;
    std::string kid = "fake-key-1";
    cjose_jwk_t* key = nullptr;
    // Has the same key id as the main key but is not in the published key set, so a token signed
    // with it names a known key and still fails verification.
    cjose_jwk_t* otherKey = nullptr;
    std::string publicJwk;
    httplib::Server server;
    std::thread thread;
    int port = 0;

    // Guards the members below it as well as the user's subject, email and name in options. It is
    // not recursive: a thread that holds it must not call DefaultClaims or any method that signs.
    mutable std::mutex mutex;
    Decision decision = Decision::Approve;
    // What /authorize was given, plus the user at that moment. A later SetUser does not change a
    // code already handed out.
    struct Grant {
        std::string clientId, redirectUri, challenge, nonce, subject, email, name;
        bool used = false;
    };
    // Used codes stay here, marked, so a second attempt is refused just like an unknown code.
    std::map<std::string, Grant> codes;
    int tokenRequests = 0;
    int jwksRequests = 0;
    std::string lastNonce;

    std::string issuer() const { return "http://127.0.0.1:" + std::to_string(port); }
};

FakeOpenIdIssuer::FakeOpenIdIssuer() : FakeOpenIdIssuer(Options{}) {}

FakeOpenIdIssuer::FakeOpenIdIssuer(Options options) : s_(std::make_unique<State>()) {
    // libsodium returns 1 when it is already initialised, so only a negative result is a failure
    // and a process may create several issuers.
    if (sodium_init() < 0) throw std::runtime_error("fake issuer: libsodium cannot start");
    State& s = *s_;
    s.options = std::move(options);
    s.key = NewRsaKey(s.kid);
    s.otherKey = NewRsaKey(s.kid);
    s.publicJwk = PublicJwk(s.key);

    s.server.Get("/.well-known/openid-configuration",
                 [&s](const httplib::Request&, httplib::Response& res) {
                     // The port is not bound yet when this route is registered, so the URLs are
                     // built at request time.
                     const std::string iss = s.issuer();
                     const json doc = {{"issuer", iss},
                                       {"authorization_endpoint", iss + "/authorize"},
                                       {"token_endpoint", iss + "/token"},
                                       {"jwks_uri", iss + "/jwks"},
                                       {"response_types_supported", {"code"}},
                                       {"subject_types_supported", {"public"}},
                                       {"id_token_signing_alg_values_supported", {"RS256"}},
                                       {"code_challenge_methods_supported", {"S256"}},
                                       {"scopes_supported", {"openid", "email", "profile"}}};
                     res.set_content(doc.dump(), "application/json");
                 });
    s.server.Get("/jwks", [this, &s](const httplib::Request&, httplib::Response& res) {
        {
            // The lock covers the counter only; JwksJson reads values fixed at the start.
            std::lock_guard lock(s.mutex);
            ++s.jwksRequests;
        }
        res.set_content(JwksJson(), "application/json");
    });
    s.server.Get("/authorize", [&s](const httplib::Request& req, httplib::Response& res) {
        // A parameter that is absent reads as empty text, so the checks below treat missing and
        // empty alike.
        auto p = [&](const char* name) { return req.get_param_value(name); };
        const std::string redirect = p("redirect_uri");
        // Each failed check overwrites the one before, so the last failure is the one reported:
        // with both state and scope missing, the answer speaks of scope. All of them get a plain
        // 400 and never a redirect, since the redirect address itself may be what is wrong.
        std::string problem;
        if (p("response_type") != "code") problem = "response_type must be code";
        if (p("client_id") != s.options.clientId) problem = "unknown client_id";
        if (!IsLoopbackRedirect(redirect)) problem = "redirect_uri must be a loopback http URI";
        if (p("code_challenge").empty() || p("code_challenge_method") != "S256")
            problem = "PKCE with S256 is required";
        if (p("state").empty()) problem = "state is required";
        if (p("scope").find("openid") == std::string::npos) problem = "scope must hold openid";
        if (!problem.empty()) {
            res.status = 400;
            res.set_content(problem, "text/plain");
            return;
        }
        std::lock_guard lock(s.mutex);
        // Recorded before the decision is looked at, so a denied sign-in updates it as well.
        s.lastNonce = p("nonce");
        // A redirect URI that already has a query gets its parameters added with an ampersand.
        const char* sep = redirect.find('?') == std::string::npos ? "?" : "&";
        std::string location;
        if (s.decision == Decision::Deny) {
            location = redirect + sep + "error=access_denied&state=" + UrlEncode(p("state"));
        } else {
            const std::string code = RandomText(24);
            s.codes[code] = {p("client_id"),    redirect,        p("code_challenge"), p("nonce"),
                             s.options.subject, s.options.email, s.options.name,      false};
            // For WrongState the code is real and stored, and only the state differs: abc comes
            // back as not-abc. TokenError passes here like an approval and takes effect at /token.
            const std::string state =
                s.decision == Decision::WrongState ? "not-" + p("state") : p("state");
            location = redirect + sep + "code=" + UrlEncode(code) + "&state=" + UrlEncode(state);
        }
        res.status = 302;
        res.set_header("Location", location);
    });
    s.server.Post("/token", [this, &s](const httplib::Request& req, httplib::Response& res) {
        auto p = [&](const char* name) { return req.get_param_value(name); };
        auto refuse = [&](const char* error, const char* why) {
            res.status = 400;
            res.set_content(json{{"error", error}, {"error_description", why}}.dump(),
                            "application/json");
        };
        // The grant is copied out so that the rest runs without the lock. SignIdToken takes the
        // same mutex through DefaultClaims and would deadlock if it were still held.
        State::Grant grant;
        {
            std::lock_guard lock(s.mutex);
            // Counted before any check, so refused requests are included.
            ++s.tokenRequests;
            if (p("grant_type") != "authorization_code")
                return refuse("unsupported_grant_type", "authorization_code only");
            auto it = s.codes.find(p("code"));
            if (it == s.codes.end() || it->second.used)
                return refuse("invalid_grant", "unknown or used code");
            // The code is used up before the remaining checks, so a request with a wrong client,
            // redirect or verifier spends it too and cannot be repeated with the right values.
            it->second.used = true;
            grant = it->second;
            if (s.decision == Decision::TokenError)
                return refuse("invalid_grant", "the code was refused");
        }
        if (p("client_id") != grant.clientId) return refuse("invalid_client", "wrong client_id");
        if (p("redirect_uri") != grant.redirectUri)
            return refuse("invalid_grant", "redirect_uri differs from the authorization's");
        const std::string verifier = p("code_verifier");
        // PKCE sets these bounds for the verifier.
        if (verifier.size() < 43 || verifier.size() > 128)
            return refuse("invalid_grant", "code_verifier must be 43 to 128 characters");
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()),
                           verifier.size());
        // The S256 challenge is the unpadded Base64url form of the verifier's SHA-256 digest, so
        // 32 bytes are compared as 43 characters.
        if (Base64Url(digest, sizeof digest) != grant.challenge)
            return refuse("invalid_grant", "code_verifier does not match the challenge");
        // These override the defaults, so the token names the user from the time of /authorize.
        // The nonce is added only when the request carried one.
        json claims = {{"sub", grant.subject}, {"email", grant.email}, {"name", grant.name}};
        if (!grant.nonce.empty()) claims["nonce"] = grant.nonce;
        const json body = {{"access_token", RandomText(32)},
                           {"token_type", "Bearer"},
                           {"expires_in", 3600},
                           {"scope", "openid email profile"},
                           {"id_token", SignIdToken(claims)}};
        res.set_header("Cache-Control", "no-store");
        res.set_content(body.dump(), "application/json");
    });

    // Binding comes before the thread starts, so the port is already known when the first request
    // is answered.
    s.port = s.server.bind_to_any_port("127.0.0.1");
    if (s.port <= 0) throw std::runtime_error("fake issuer: cannot bind 127.0.0.1");
    // This call blocks until stop(), hence the thread. The constructor then waits for the server
    // to run, so a test can connect as soon as it has the object.
    s.thread = std::thread([&s] { s.server.listen_after_bind(); });
    while (!s.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeOpenIdIssuer::~FakeOpenIdIssuer() {
    // The order matters: a handler may still be signing, so the server is stopped and its thread
    // joined before the keys are released.
    s_->server.stop();
    if (s_->thread.joinable()) s_->thread.join();
    cjose_jwk_release(s_->key);
    cjose_jwk_release(s_->otherKey);
}

std::string FakeOpenIdIssuer::issuer() const {
    return s_->issuer();
}
int FakeOpenIdIssuer::port() const {
    return s_->port;
}
const std::string& FakeOpenIdIssuer::clientId() const {
    // A reference can be returned without the lock because SetUser leaves the client id alone.
    return s_->options.clientId;
}
const std::string& FakeOpenIdIssuer::keyId() const {
    return s_->kid;
}
std::string FakeOpenIdIssuer::JwksJson() const {
    // Adds the algorithm and the use to the exported key. Only the main key is listed, not the
    // other one.
    json key = json::parse(s_->publicJwk);
    key["alg"] = "RS256";
    key["use"] = "sig";
    return json{{"keys", json::array({key})}}.dump();
}
std::string FakeOpenIdIssuer::JwksUrl() const {
    return issuer() + "/jwks";
}

void FakeOpenIdIssuer::SetDecision(Decision decision) {
    // The decision is read anew by each request, so a test may change it between /authorize and
    // /token.
    std::lock_guard lock(s_->mutex);
    s_->decision = decision;
}

void FakeOpenIdIssuer::SetUser(const std::string& subject, const std::string& email,
                               const std::string& name) {
    std::lock_guard lock(s_->mutex);
    s_->options.subject = subject;
    s_->options.email = email;
    s_->options.name = name;
}

json FakeOpenIdIssuer::DefaultClaims() const {
    // Takes the lock, so no caller may hold it. Both times come from one reading of the clock,
    // which keeps exp exactly tokenSeconds after iat.
    std::lock_guard lock(s_->mutex);
    const int64_t now = Now();
    return {{"iss", s_->issuer()},
            {"aud", s_->options.clientId},
            {"azp", s_->options.clientId},
            {"sub", s_->options.subject},
            {"email", s_->options.email},
            {"email_verified", true},
            {"name", s_->options.name},
            {"iat", now},
            {"exp", now + s_->options.tokenSeconds}};
}

namespace {
// Lays over on top of base, where null removes a key: {a: 1, b: 2} with {b: null, c: 3} gives {a:
// 1, c: 3}. Nested objects are replaced whole, not merged.
json Merge(json base, const json& over) {
    for (const auto& [k, v] : over.items()) {
        if (v.is_null()) {
            base.erase(k);
        } else {
            base[k] = v;
        }
    }
    return base;
}
}  // namespace

std::string FakeOpenIdIssuer::SignIdToken(const json& claims) const {
    return SignWithHeader(json::object(), claims);
}

std::string FakeOpenIdIssuer::SignWithHeader(const json& header, const json& claims) const {
    // The header follows the same rule as the claims, so a null kid yields a token that names no
    // key.
    const json h = Merge({{"alg", "RS256"}, {"kid", s_->kid}, {"typ", "JWT"}}, header);
    return Sign(s_->key, h, Merge(DefaultClaims(), claims));
}

std::string FakeOpenIdIssuer::SignWithOtherKey(const json& claims) const {
    const json h = {{"alg", "RS256"}, {"kid", s_->kid}, {"typ", "JWT"}};
    return Sign(s_->otherKey, h, Merge(DefaultClaims(), claims));
}

std::string FakeOpenIdIssuer::UnsignedToken(const json& claims) const {
    const json h = {{"alg", "none"}, {"typ", "JWT"}};
    // The closing dot leaves the third part, the signature, present but empty.
    return Base64Url(h.dump()) + "." + Base64Url(Merge(DefaultClaims(), claims).dump()) + ".";
}

std::string FakeOpenIdIssuer::HmacWithPublicKey(const json& claims) const {
    const json h = {{"alg", "HS256"}, {"kid", s_->kid}, {"typ", "JWT"}};
    const std::string input =
        Base64Url(h.dump()) + "." + Base64Url(Merge(DefaultClaims(), claims).dump());
    // The HMAC key is the public JWK's text exactly as cjose exported it, without the alg and use
    // members that JwksJson adds. The result is a valid HS256 token for anyone who takes that text
    // as a shared secret, and a verifier that insists on RS256 must refuse it.
    const std::string& key = s_->publicJwk;
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state st;
    // The multi-part calls accept a key of any length, while libsodium's one-call form expects
    // exactly 32 bytes.
    crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(key.data()),
                                key.size());
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(input.data()),
                                  input.size());
    crypto_auth_hmacsha256_final(&st, mac);
    return input + "." + Base64Url(mac, sizeof mac);
}

int FakeOpenIdIssuer::tokenRequests() const {
    std::lock_guard lock(s_->mutex);
    return s_->tokenRequests;
}

int FakeOpenIdIssuer::jwksRequests() const {
    std::lock_guard lock(s_->mutex);
    return s_->jwksRequests;
}

std::string FakeOpenIdIssuer::lastNonce() const {
    // Returns a copy made under the lock, since a handler may overwrite the text at any time.
    std::lock_guard lock(s_->mutex);
    return s_->lastNonce;
}

}  // namespace kelp::testing
