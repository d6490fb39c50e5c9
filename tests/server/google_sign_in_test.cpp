// Google sign-in: the code flow with PKCE against the fake issuer, then the ID token handed to
// POST /v1/sessions/google; tokens the server must refuse; identities kept apart from
// password accounts with the same address; the issuer's keys read at most once a minute.
#include <gtest/gtest.h>
#include <sodium.h>

#include "tests/server/server_process.h"
#include "tests/support/fake_openid_issuer.h"

namespace kelp::testing {
namespace {

// Signs in with ID tokens made by a fake issuer inside the test process and checks which ones the
// server accepts. The server gets the issuer's name, client id and key address as start arguments,
// so the issuer has to be running first. The first test goes through the whole code flow over
// HTTP, building the PKCE challenge and reading the redirects with the helpers below. The others
// ask the issuer for a token directly, with single claims or the header replaced, and post it. A
// count of key requests at the issuer shows when the server really went there.
int64_t Now() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string Base64Url(const unsigned char* data, std::size_t size) {
    // The length sodium gives includes the terminating NUL, so the buffer starts one longer than
    // the text: 44 for a 32-byte digest, of which 43 are characters. The resize below drops the
    // NUL.
    std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING),
                    '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// The value of `name` in the query of a URL.
std::string QueryValue(const std::string& url, const std::string& name) {
    const std::size_t q = url.find('?');
    // A URL without a query, a missing name and an empty value all give the same empty text.
    if (q == std::string::npos) return "";
    std::string rest = url.substr(q + 1);
    std::size_t start = 0;
    // When the last pair ends at the end of the text, start becomes size + 1 and the loop stops. A
    // start equal to the size is still a valid argument for substr and gives an empty pair.
    while (start <= rest.size()) {
        std::size_t end = rest.find('&', start);
        if (end == std::string::npos) end = rest.size();
        const std::string pair = rest.substr(start, end - start);
        // The = is part of the match, so asking for code does not find code_challenge. Decoding
        // also turns + into a space, as in form encoding.
        if (pair.rfind(name + "=", 0) == 0)
            return httplib::detail::decode_url(pair.substr(name.size() + 1), true);
        start = end + 1;
    }
    return "";
}

// `token` under another header (its signature then no longer matches).
std::string WithHeaderText(const std::string& token, const std::string& text) {
    // Keeps everything from the first dot on, that is the payload and the signature. The token
    // must contain a dot, otherwise substr throws.
    return Base64Url(reinterpret_cast<const unsigned char*>(text.data()), text.size()) +
           token.substr(token.find('.'));
}
// For headers that a JSON object can express. One that names a key twice has to go through
// WithHeaderText, since the object would keep only one of them.
std::string WithHeader(const std::string& token, const json& header) {
    return WithHeaderText(token, header.dump());
}

class Google : public ::testing::Test {
  protected:
    std::vector<std::string> GoogleArgs() {
        return {"--google-client-id", issuer.clientId(), "--google-issuer",
                issuer.issuer(),      "--google-jwks",   issuer.JwksUrl()};
    }
    Reply SignIn(const std::string& idToken) {
        return api.Post("/v1/sessions/google", {{"idToken", idToken}});
    }

    // Must stay the first member: GoogleArgs() reads it while server is being constructed, and it
    // is destroyed only after the server has stopped.
    FakeOpenIdIssuer issuer;
    TempDir dir;
    ServerProcess server{dir, TestConfig(), GoogleArgs()};
    Api api{server.port()};
};

TEST_F(Google, TheCodeFlowWithPkceGivesAnIdTokenThatSignsInOneAccountPerSubject) {
    // sodium_init gives 0 the first time and 1 when the library was already set up; only a
    // negative value is a failure.
    ASSERT_EQ(sodium_init() >= 0, true);
    httplib::Client idp("127.0.0.1", issuer.port());
    const Reply discovery = [&] {
        auto r = idp.Get("/.well-known/openid-configuration");
        Reply out;
        // -1 marks a request that got no answer, so the ASSERT below fails cleanly instead of
        // using an empty result.
        out.status = r ? r->status : -1;
        out.body = r ? json::parse(r->body) : json();
        return out;
    }();
    ASSERT_EQ(discovery.status, 200);
    EXPECT_EQ(discovery.body["issuer"], issuer.issuer());
    EXPECT_EQ(discovery.body["code_challenge_methods_supported"], json::array({"S256"}));

    // The client's part: a verifier, its S256 challenge, state and nonce.
    const std::string verifier = std::string(43, 'v') + "erifier-of-enough-length";
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()),
                       verifier.size());
    // The S256 method is the SHA-256 of the verifier in base64url without padding. Only this value
    // goes to /authorize; the verifier itself is first shown at /token.
    const std::string challenge = Base64Url(digest, sizeof digest);
    const std::string redirect = "http://127.0.0.1:45678/callback";
    auto authorize = [&](const std::string& state) {
        httplib::Params p = {{"response_type", "code"},
                             {"client_id", issuer.clientId()},
                             {"redirect_uri", redirect},
                             {"scope", "openid email profile"},
                             {"state", state},
                             {"nonce", "nonce-1"},
                             {"code_challenge", challenge},
                             {"code_challenge_method", "S256"}};
        // The client does not follow redirects by default, so the Location can be read here and
        // nothing has to listen at the redirect address.
        auto r = idp.Get("/authorize", p, httplib::Headers{});
        return r ? r->get_header_value("Location") : std::string();
    };
    auto exchange = [&](const std::string& code, const std::string& v) {
        httplib::Params form = {{"grant_type", "authorization_code"},
                                {"code", code},
                                {"redirect_uri", redirect},
                                {"client_id", issuer.clientId()},
                                {"code_verifier", v}};
        auto r = idp.Post("/token", form);
        return std::make_pair(r ? r->status : -1, r ? json::parse(r->body) : json());
    };

    const std::string location = authorize("state-1");
    ASSERT_EQ(location.rfind(redirect + "?", 0), 0u) << location;
    EXPECT_EQ(QueryValue(location, "state"), "state-1");
    const std::string code = QueryValue(location, "code");
    ASSERT_FALSE(code.empty());
    EXPECT_EQ(issuer.lastNonce(), "nonce-1");
    // Fifty characters are a legal length, so the refusal comes from the mismatch with the
    // challenge and not from the form of the verifier.
    auto [badStatus, bad] = exchange(code, std::string(50, 'x'));
    EXPECT_EQ(badStatus, 400) << "a wrong PKCE verifier is refused";
    EXPECT_EQ(bad["error"], "invalid_grant");
    // The verifier is right this time, so the code must have been used up by the failed try. That
    // is why a second code is fetched below.
    auto [usedStatus, used] = exchange(code, verifier);
    EXPECT_EQ(usedStatus, 400) << "a code works once, even after a refusal";

    const std::string code2 = QueryValue(authorize("state-2"), "code");
    auto [status, tokens] = exchange(code2, verifier);
    ASSERT_EQ(status, 200) << tokens.dump();
    const std::string idToken = tokens["id_token"];

    // Another client id's nonce check: the server compares it when it is sent.
    EXPECT_EQ(api.Post("/v1/sessions/google", {{"idToken", idToken}, {"nonce", "other"}}).Code(),
              125);
    // The same token is accepted once the nonce matches, so the refusal just before did not use it
    // up.
    const Reply first =
        api.Post("/v1/sessions/google", {{"idToken", idToken}, {"nonce", "nonce-1"}});
    ASSERT_EQ(first.status, 200) << first.raw;
    EXPECT_EQ(first.body["email"], "google.player@example.com");
    EXPECT_EQ(first.body["displayName"], "Google Player");
    EXPECT_FALSE(first.body["refreshToken"].get<std::string>().empty());
    // A newly made token, sent without a nonce: sign-in works without one, and the same subject
    // leads back to the same account.
    const Reply again = SignIn(issuer.SignIdToken());
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(again.body["uid"], first.body["uid"]) << "one account per (issuer, subject)";
    const Reply me = api.Get("/v1/accounts/me", again.body["accessToken"]);
    EXPECT_EQ(me.body["uid"], first.body["uid"]);

    // Denied: back to the redirect with the error and the state, no code.
    issuer.SetDecision(FakeOpenIdIssuer::Decision::Deny);
    const std::string denied = authorize("state-3");
    EXPECT_EQ(QueryValue(denied, "error"), "access_denied");
    EXPECT_EQ(QueryValue(denied, "state"), "state-3");
    EXPECT_EQ(QueryValue(denied, "code"), "");
}

TEST_F(Google, AnIdentityIsNeverJoinedToAPasswordAccountOfTheSameAddress) {
    // Spelled with capitals on purpose. It is the address in the issuer's tokens once case is
    // ignored, so a server that matched by address would join the two.
    const Reply password = api.Register("Google.Player@example.com", "correct horse");
    ASSERT_EQ(password.status, 201);
    const Reply google = SignIn(issuer.SignIdToken());
    ASSERT_EQ(google.status, 200);
    EXPECT_NE(google.body["uid"], password.body["uid"]);
    // Another subject with the same address is another account again.
    const Reply other = SignIn(issuer.SignIdToken({{"sub", "110000000000000000002"}}));
    ASSERT_EQ(other.status, 200);
    EXPECT_NE(other.body["uid"], google.body["uid"]);
    // Three accounts now share the address, and signing in by password must still reach the one
    // that has a password.
    EXPECT_EQ(api.SignIn("google.player@example.com").body["uid"], password.body["uid"]);
    // A reset for the address mails the password account only, once.
    ASSERT_EQ(api.Post("/v1/password-resets", {{"email", "google.player@example.com"}}).status,
              202);
    EXPECT_EQ(WaitForMail(server.outbox(), 1).size(), 1u);
}

TEST_F(Google, RefusedTokens) {
    const int64_t now = Now();
    struct Case {
        const char* what;
        std::string token;
    };
    // The expired token ended 61 seconds ago and is refused, while one that ended 30 seconds ago
    // is accepted further down, so the allowed skew lies between them. Its iat of now - 3661 keeps
    // the usual hour between issue and expiry, leaving age as the only fault. The HS256 token is
    // signed with a key that anyone can read, so a server that let the header choose the algorithm
    // would accept it. With several audiences, azp has to name our client.
    const std::vector<Case> cases = {
        {"forged: signed by another key", issuer.SignWithOtherKey()},
        {"expired beyond the skew", issuer.SignIdToken({{"exp", now - 61}, {"iat", now - 3661}})},
        {"wrong aud", issuer.SignIdToken({{"aud", "someone-else.apps.example"}})},
        {"wrong iss", issuer.SignIdToken({{"iss", "https://accounts.example.org"}})},
        {"alg none", issuer.UnsignedToken()},
        {"HS256 keyed with the public key", issuer.HmacWithPublicKey()},
        {"unknown kid", issuer.SignWithHeader({{"kid", "no-such-key"}})},
        {"alg RS256 in another case",
         WithHeader(issuer.SignIdToken(), {{"alg", "rs256"}, {"kid", issuer.keyId()}})},
        {"several audiences, azp not ours",
         issuer.SignIdToken({{"aud", {issuer.clientId(), "other"}}, {"azp", "other"}})},
        {"several audiences, no azp",
         issuer.SignIdToken({{"aud", {issuer.clientId(), "other"}}, {"azp", nullptr}})},
        {"issued in the future", issuer.SignIdToken({{"iat", now + 120}})},
        {"not valid yet", issuer.SignIdToken({{"nbf", now + 120}})},
        {"no exp", issuer.SignIdToken({{"exp", nullptr}})},
        {"no sub", issuer.SignIdToken({{"sub", nullptr}})},
        {"a signature cut short", issuer.SignIdToken().substr(0, 200)},
        {"not a JWS", "a.b"},
        {"alg twice",
         WithHeaderText(issuer.SignIdToken(), "{\"alg\":\"HS256\",\"kid\":\"" + issuer.keyId() +
                                                  "\",\"alg\":\"RS256\"}")},
    };
    for (const Case& c : cases) {
        const Reply r = SignIn(c.token);
        EXPECT_EQ(r.status, 401) << c.what << ": " << r.raw;
        // One code for the whole table: the answer does not tell the caller which check the token
        // failed.
        EXPECT_EQ(r.Code(), 125) << c.what;
        EXPECT_EQ(r.Kind(), "other") << c.what;
    }
    // Within the skew, and several audiences with ours as azp, are accepted.
    EXPECT_EQ(SignIn(issuer.SignIdToken({{"exp", now - 30}})).status, 200);
    // The counterpart of the refused iat of now + 120: a clock running 30 seconds ahead is
    // tolerated.
    EXPECT_EQ(SignIn(issuer.SignIdToken({{"iat", now + 30}})).status, 200);
    EXPECT_EQ(SignIn(issuer.SignIdToken({{"aud", {"other", issuer.clientId()}}})).status, 200);
    // The log names no token.
    const std::string log = server.log();
    for (const Case& c : cases) {
        // Very short tokens such as a.b are left out, because they could turn up in a log by
        // chance. Searching for the first 40 characters also catches a log line that cuts a token
        // short after that point.
        if (c.token.size() > 20) {
            EXPECT_EQ(log.find(c.token.substr(0, 40)), std::string::npos);
        }
    }
    EXPECT_EQ(api.Post("/v1/sessions/google", json::object()).Code(), 103);
    EXPECT_EQ(api.Post("/v1/sessions/google", {{"idToken", 5}}).Code(), 101);
    // The value x is no token at all, yet the answer is 102 and not 125: the shape of the body is
    // judged before the token is looked at.
    EXPECT_EQ(api.Post("/v1/sessions/google", {{"idToken", "x"}, {"extra", 1}}).Code(), 102);
}

TEST_F(Google, TheKeysAreFetchedAtMostOnceAMinute) {
    ASSERT_EQ(SignIn(issuer.SignIdToken()).status, 200);
    // The first sign-in needs the keys and fetches them once; this is the count the end of the
    // test compares with.
    EXPECT_EQ(issuer.jwksRequests(), 1);
    // An unknown kid can mean that the issuer has changed its keys, so it is a reason to fetch
    // them again. Within the minute it must not be, or every made-up kid would cost the issuer a
    // request.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SignIn(issuer.SignWithHeader({{"kid", "rotated-" + std::to_string(i)}})).Code(),
                  125);
    EXPECT_EQ(SignIn(issuer.SignIdToken()).status, 200);
    EXPECT_EQ(issuer.jwksRequests(), 1) << "unknown kids within the minute read nothing";
}

TEST(GoogleConfig, KeysFromAFileAndNoClientIdMeansNotOffered) {
    FakeOpenIdIssuer issuer;
    TempDir dir;
    // Written before the server starts, because its path is one of the start arguments.
    WriteFile(dir / "jwks.json", issuer.JwksJson());
    ServerProcess server(dir, TestConfig(),
                         {"--google-client-id", issuer.clientId(), "--google-issuer",
                          issuer.issuer(), "--google-jwks", dir / "jwks.json"});
    Api api(server.port());
    EXPECT_EQ(api.Post("/v1/sessions/google", {{"idToken", issuer.SignIdToken()}}).status, 200);
    // The sign-in worked without a request to the issuer, so the keys came from the file.
    EXPECT_EQ(issuer.jwksRequests(), 0);

    TempDir plain;
    ServerProcess without(plain);
    const Reply r =
        Api(without.port()).Post("/v1/sessions/google", {{"idToken", issuer.SignIdToken()}});
    // The token is a good one, so 501 with code 126 speaks of the server's setup and not of the
    // token.
    EXPECT_EQ(r.status, 501);
    EXPECT_EQ(r.Code(), 126);

    const auto [code, output] =
        RunServerToEnd(plain, {"--db", plain / "x.db", "--google-client-id", "c", "--google-jwks",
                               "http://keys.example.com/jwks"});
    // The server ends with code 2 instead of starting. The keys decide which tokens count as
    // genuine, so they must not come over plain http, where they could be changed on the way.
    EXPECT_EQ(code, 2);
    EXPECT_NE(output.find("must be https"), std::string::npos) << output;
}

}  // namespace
}  // namespace kelp::testing
