/*
 * Runs a browser sign-in from start to finish as one task on a worker and posts the outcome
 * through the caller's completions. The task copies the configuration under a lock, reads the
 * issuer's endpoints, opens the browser and waits for the listener thread to hand over an answer,
 * then trades the code for an ID token. The listener must be stopped and joined before the task
 * can leave, because its handler works on the task's own locals. Destroying the client raises a
 * flag that the wait polls.
 */
#include "platform/backend/google_sign_in_client.h"

#include <httplib.h>
#include <sodium.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "engine/core/log.h"
#include "platform/backend/http_backend.h"
#include "platform/backend/service_worker.h"

namespace kelp {
namespace {

using json = nlohmann::json;

// The encoded length counts the closing NUL, so the string is cut back to the text: 32 bytes need
// a buffer of 44 and give 43 characters. The URL-safe alphabet without padding is the form PKCE
// and JWTs use.
std::string Base64Url(const unsigned char* data, std::size_t size) {
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING),
                    '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Makes the state, nonce and PKCE verifier. Its 43 characters are the shortest verifier PKCE
// accepts, so fewer bytes here would break the exchange. sodium_init must have run first.
std::string RandomText() {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    return Base64Url(bytes, sizeof bytes);
}

std::string S256(const std::string& verifier) {
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(verifier.data()),
                       verifier.size());
    return Base64Url(hash, sizeof hash);
}

// Works byte by byte, so UTF-8 text is escaped one byte at a time. A space (0x20) gives the digits
// 2 and 0, turning "openid profile" into "openid%20profile". The unsigned type keeps bytes above
// 127 valid for isalnum and as an index into the digits.
std::string FormEscape(const std::string& text) {
    std::string out;
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The claims of a JWT, unverified: the server checks the signature; the client reads the
// nonce and the profile.
std::optional<json> ClaimsOf(const std::string& jwt) {
    const auto a = jwt.find('.');
    // A missing first dot carries npos over into b, so the one check below covers both dots. For
    // "aa.bb.cc", a is 2 and b is 5, which leaves "bb".
    const auto b = a == std::string::npos ? a : jwt.find('.', a + 1);
    if (b == std::string::npos) return std::nullopt;
    const std::string part = jwt.substr(a + 1, b - a - 1);
    // Decoded data is never longer than its base64 text, so the part's own size is room enough;
    // len then gives the true length.
    std::string bin(part.size(), '\0');
    std::size_t len = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bin.data()), bin.size(), part.data(),
                          part.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
        return std::nullopt;
    bin.resize(len);
    // Parsing without exceptions yields a discarded value for bad text, which is no object and so
    // ends as nullopt too.
    json claims = json::parse(bin, nullptr, false);
    if (!claims.is_object()) return std::nullopt;
    return claims;
}

// Returns the reason an issuer is refused, or "" when it is usable. Since only a host and a port
// pass, an issuer with a path is refused.
std::string UrlForIssuer(const std::string& issuer) {
    // The same rule as for the server: https, or http to this machine.
    return CheckServerUrl(issuer);
}

enum class Ending { Code, Denied, Faulted };

// Faulted is the default, so a handler branch that sets only `why` already describes a failure.
struct Answer {
    Ending ending = Ending::Faulted;
    std::string code;
    std::string why;
};

constexpr const char* kPage =
    "<!doctype html><meta charset=utf-8><title>Kelp</title>"
    "<p>You can close this window and return to the game.</p>";

}  // namespace

// options and browser are set in the constructor, before a task can be posted, and are read
// without the lock afterwards; configuration can change at any time and needs the mutex.
struct GoogleSignInClient::State {
    GoogleSignInOptions options;
    std::shared_ptr<UrlOpener> browser;
    std::mutex mutex;
    GoogleSignInConfiguration configuration;
    std::atomic<bool> stopping{false};
    ServiceWorker worker;  // last: stopped first
};

GoogleSignInClient::GoogleSignInClient(GoogleSignInOptions options,
                                       std::shared_ptr<UrlOpener> browser)
    : s_(std::make_shared<State>()) {
    s_->options = std::move(options);
    s_->browser = std::move(browser);
}

// Without the flag, a task waiting for the browser would hold up the worker's stop until the time
// limit; with it the wait ends within about 100 ms.
GoogleSignInClient::~GoogleSignInClient() {
    s_->stopping = true;
}

void GoogleSignInClient::Configure(GoogleSignInConfiguration configuration) {
    std::lock_guard lock(s_->mutex);
    s_->configuration = std::move(configuration);
}

AsyncResult<GoogleUser> GoogleSignInClient::SignIn(const Completions& done) {
    AsyncResult<GoogleUser> op;
    State* s = s_.get();
    // The task holds a plain pointer to State, which relies on the worker being stopped before
    // State's other members are destroyed.
    s->worker.Post([s, done, op]() mutable {
        auto fail = [&](std::string why) {
            log::Warn("Google sign-in: {}", why);
            done->Post([op, why]() mutable { op.Fail(0, why); });
        };
        // A copy taken once: a Configure call during this sign-in affects only the next one, and
        // the lock is not held across the network calls.
        GoogleSignInConfiguration config;
        {
            std::lock_guard lock(s->mutex);
            config = s->configuration;
        }
        const std::string issuer = s->options.issuer;
        if (std::string bad = UrlForIssuer(issuer); !bad.empty()) return fail(bad);
        if (config.webClientId.empty()) return fail("no web client id is configured");
        // A negative result is the only failure; 1 means that the library was already started.
        if (sodium_init() < 0) return fail("libsodium could not start");

        HttpAnswer discovery =
            HttpRequest("GET", issuer + "/.well-known/openid-configuration", "", "");
        json doc = json::parse(discovery.body, nullptr, false);
        // is_object has to come before the lookups, as indexing an array by name would throw. On
        // an object, a missing endpoint reads as null and fails is_string.
        if (discovery.status != 200 || !doc.is_object() ||
            !doc["authorization_endpoint"].is_string() || !doc["token_endpoint"].is_string())
            return fail("the issuer's discovery document cannot be read");
        const std::string authorize = doc["authorization_endpoint"];
        const std::string tokenUrl = doc["token_endpoint"];

        // The browser's answer: one request on 127.0.0.1, then the listener closes.
        const std::string state = RandomText(), nonce = RandomText(), verifier = RandomText();
        httplib::Server listener;
        // m guards `answer`, which the listener's thread writes and this task waits for.
        std::mutex m;
        std::condition_variable cv;
        std::optional<Answer> answer;
        listener.Get("/callback", [&](const httplib::Request& req, httplib::Response& res) {
            Answer a;
            // The state is compared before anything else is read, so a code is taken only from an
            // answer to this very request.
            if (req.get_param_value("state") != state) {
                a.why = "the answer's state is not the request's";
            } else if (req.has_param("error")) {
                a.ending = req.get_param_value("error") == "access_denied" ? Ending::Denied
                                                                           : Ending::Faulted;
                a.why = "the issuer answered " + req.get_param_value("error");
            } else if (!req.has_param("code")) {
                a.why = "the answer holds no code";
            } else {
                a.ending = Ending::Code;
                a.code = req.get_param_value("code");
            }
            res.set_header("Cache-Control", "no-store");
            res.set_header("Referrer-Policy", "no-referrer");
            res.set_content(kPage, "text/html; charset=utf-8");
            std::lock_guard lock(m);
            // The first answer stands; a later request, such as a reload of the page, gets the
            // same text but changes nothing.
            if (!answer) answer = std::move(a);
            cv.notify_one();
        });
        // Bound before the thread starts, because the redirect address needs the port the system
        // picked.
        const int port = listener.bind_to_any_port("127.0.0.1");
        if (port <= 0) return fail("no port on 127.0.0.1 for the browser's answer");
        std::thread serving([&] { listener.listen_after_bind(); });
        const std::string redirect = "http://127.0.0.1:" + std::to_string(port) + "/callback";
        std::string scope = "openid profile";
        if (config.requestEmail) scope += " email";
        // An endpoint that already has a query is continued with "&" instead of a second "?". Only
        // the verifier's hash travels here; the verifier itself is kept for the token request.
        const std::string url =
            authorize + (authorize.find('?') == std::string::npos ? "?" : "&") +
            "response_type=code&client_id=" + FormEscape(config.webClientId) +
            "&redirect_uri=" + FormEscape(redirect) + "&scope=" + FormEscape(scope) +
            "&state=" + FormEscape(state) + "&nonce=" + FormEscape(nonce) +
            "&code_challenge=" + FormEscape(S256(verifier)) + "&code_challenge_method=S256";
        std::string notOpened = "no browser";
        const bool opened = s->browser && s->browser->Open(url, notOpened);
        {
            std::unique_lock lock(m);
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::seconds(s->options.timeoutSeconds);
            // The destructor sets `stopping` without notifying cv, so the wait wakes every 100 ms
            // to look. With no browser opened the loop is skipped.
            while (opened && !answer && !s->stopping && std::chrono::steady_clock::now() < until)
                cv.wait_for(lock, std::chrono::milliseconds(100));
        }
        // stop() does nothing to a listener that has not begun: wait for it (briefly) first.
        for (int i = 0; i < 200 && !listener.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        listener.stop();
        // Joined before any return below, since destroying a running std::thread ends the process.
        // After it no handler can run, so `answer` is read without m.
        serving.join();
        if (!opened) return fail("the browser could not be opened: " + notOpened);
        if (!answer) return fail("no answer from the browser in time");
        if (answer->ending == Ending::Denied) {
            log::Info("Google sign-in: the player declined");
            done->Post([op]() mutable { op.Cancel(); });
            return;
        }
        if (answer->ending == Ending::Faulted) return fail(answer->why);

        // The redirect address must be the same text as in the authorize request, and the verifier
        // must hash to the challenge sent there, or the issuer refuses the code.
        HttpAnswer token =
            HttpRequest("POST", tokenUrl, "application/x-www-form-urlencoded",
                        "grant_type=authorization_code&code=" + FormEscape(answer->code) +
                            "&redirect_uri=" + FormEscape(redirect) +
                            "&client_id=" + FormEscape(config.webClientId) +
                            "&code_verifier=" + FormEscape(verifier));
        json tokens = json::parse(token.body, nullptr, false);
        if (token.status != 200 || !tokens.is_object() || !tokens["id_token"].is_string())
            return fail("the issuer gave no ID token (" + std::to_string(token.status) + ")");
        GoogleUser user;
        user.idToken = tokens["id_token"];
        auto claims = ClaimsOf(user.idToken);
        // The nonce ties the token to this sign-in. A token without one yields "", which never
        // equals the 43 random characters.
        if (!claims || claims->value("nonce", std::string()) != nonce)
            return fail("the ID token's nonce is not the request's");
        user.email = claims->value("email", std::string());
        user.displayName = claims->value("name", std::string());
        done->Post([op, user]() mutable { op.Succeed(user); });
    });
    return op;
}

}  // namespace kelp
