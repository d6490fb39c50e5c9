// Registration, sign-in, sessions and the display name, through a running kelp-server.
#include <gtest/gtest.h>

#include "tests/server/server_process.h"

namespace kelp::testing {
namespace {

// Members are built in this order and destroyed in reverse: the server needs the folder, the
// client needs the server's port, and the folder outlives both. Each test gets a new fixture, so
// accounts do not carry over from one to the next.
class Accounts : public ::testing::Test {
  protected:
    TempDir dir;
    ServerProcess server{dir};
    Api api{server.port()};
};

TEST_F(Accounts, RegistrationChecksRunInOrderWithTheirCodes) {
    // Needed by the last two rows of the table, which try to register this address again.
    ASSERT_EQ(api.Register("taken@example.com").status, 201);
    const std::string longPassword(257, 'p');
    struct Case {
        const char* what;
        json body;
        int status;
        int code;
        const char* kind;
    };
    // Rows with two faults fix the order of the checks. A malformed address without a password
    // gives 38, not 11; with a short password it gives 11, not 23; and a short password for a
    // taken address gives 23, not 8. Empty strings count as missing for the address and the
    // password, but an empty display name is an error of its own. The seven accented letters take
    // 14 bytes in UTF-8 and are still too short, so the minimum counts characters.
    const std::vector<Case> cases = {
        {"nothing", json::object(), 400, 37, "validation"},
        {"empty e-mail, no password", {{"email", ""}}, 400, 37, "validation"},
        {"e-mail only", {{"email", "a@example.com"}}, 400, 38, "validation"},
        {"empty password", {{"email", "a@example.com"}, {"password", ""}}, 400, 38, "validation"},
        {"bad e-mail, no password", {{"email", "not-an-address"}}, 400, 38, "validation"},
        {"bad e-mail, short password",
         {{"email", "not-an-address"}, {"password", "short"}},
         400,
         11,
         "validation"},
        {"e-mail without a dot",
         {{"email", "a@localhost"}, {"password", "long enough"}},
         400,
         11,
         "validation"},
        {"e-mail with a space",
         {{"email", "a b@example.com"}, {"password", "long enough"}},
         400,
         11,
         "validation"},
        {"seven characters",
         {{"email", "a@example.com"}, {"password", "1234567"}},
         400,
         23,
         "validation"},
        {"seven characters in 14 bytes",
         {{"email", "a@example.com"}, {"password", "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"}},
         400,
         23,
         "validation"},
        {"257 bytes",
         {{"email", "a@example.com"}, {"password", longPassword}},
         400,
         108,
         "validation"},
        {"empty display name",
         {{"email", "a@example.com"}, {"password", "12345678"}, {"displayName", ""}},
         400,
         109,
         "validation"},
        {"65-character display name",
         {{"email", "a@example.com"},
          {"password", "12345678"},
          {"displayName", std::string(65, 'n')}},
         400,
         109,
         "validation"},
        {"weak password beats a taken address",
         {{"email", "taken@example.com"}, {"password", "short"}},
         400,
         23,
         "validation"},
        {"taken, other case",
         {{"email", "TAKEN@Example.COM"}, {"password", "12345678"}},
         409,
         8,
         "other"},
    };
    for (const Case& c : cases) {
        const Reply r = api.Post("/v1/accounts", c.body);
        EXPECT_EQ(r.status, c.status) << c.what;
        // Clients tell the failures apart by this code, as most rows share status 400.
        EXPECT_EQ(r.Code(), c.code) << c.what << ": " << r.raw;
        EXPECT_EQ(r.Kind(), c.kind) << c.what;
        EXPECT_FALSE(r.body["error"].value("message", "").empty()) << c.what;
    }
    // None of the refused ones made an account.
    EXPECT_EQ(api.SignIn("a@example.com", "12345678").Code(), 14);

    // The edges that pass: 8 characters, 256 bytes, 64 characters of name.
    EXPECT_EQ(api.Register("eight@example.com", "12345678").status, 201);
    EXPECT_EQ(api.Register("long@example.com", std::string(256, 'p')).status, 201);
    std::string name64;
    // Each of these letters is two bytes, so the name is 128 bytes long and passes only because
    // the limit counts characters.
    for (int i = 0; i < 64; ++i) name64 += "\u00e9";
    const Reply named = api.Register("named@example.com", "12345678", name64);
    EXPECT_EQ(named.status, 201) << named.raw;
}

TEST_F(Accounts, RegistrationKeepsTheAddressAsTypedAndSignsIn) {
    const Reply r = api.Register("Mixed.Case+tag@Example.com", "correct horse", "Kelpie");
    ASSERT_EQ(r.status, 201) << r.raw;
    // Letter case is ignored when addresses are compared, but the typed spelling is what gets
    // stored and returned.
    EXPECT_EQ(r.body["email"], "Mixed.Case+tag@Example.com");
    EXPECT_EQ(r.body["displayName"], "Kelpie");
    EXPECT_EQ(r.body["tokenType"], "Bearer");
    EXPECT_EQ(r.body["expiresIn"], 3600);
    EXPECT_EQ(r.body["refreshExpiresIn"], 30 * 86400);
    EXPECT_EQ(r.body["uid"].get<std::string>().size(), 32u);
    EXPECT_EQ(r.body["accessToken"].get<std::string>().size(), 43u);
    EXPECT_NE(r.body["accessToken"], r.body["refreshToken"]);
    const Reply me = api.Get("/v1/accounts/me", r.body["accessToken"]);
    ASSERT_EQ(me.status, 200);
    // Compares the whole object, so an extra field in the reply, such as anything about the
    // password, would fail the test too.
    EXPECT_EQ(me.body, json({{"uid", r.body["uid"]},
                             {"email", "Mixed.Case+tag@Example.com"},
                             {"displayName", "Kelpie"}}));
}

TEST_F(Accounts, SignInTable) {
    const Reply reg = api.Register("player@example.com", "correct horse");
    ASSERT_EQ(reg.status, 201);
    struct Case {
        const char* what;
        json body;
        int status;
        int code;
    };
    // Sign-in checks form before credentials: missing fields and malformed addresses give 400,
    // while an unknown address (14) and a wrong password (12) give 401. A password of 300 bytes,
    // which registration would refuse for its length, is simply a wrong one here. Passwords are
    // case-sensitive, addresses are not. Code 0 stands for a reply without an error.
    const std::vector<Case> cases = {
        {"nothing", json::object(), 400, 37},
        {"no password", {{"email", "player@example.com"}}, 400, 38},
        {"empty password", {{"email", "player@example.com"}, {"password", ""}}, 400, 38},
        {"malformed address", {{"email", "player"}, {"password", "correct horse"}}, 400, 11},
        {"no such account",
         {{"email", "nobody@example.com"}, {"password", "correct horse"}},
         401,
         14},
        {"wrong password",
         {{"email", "player@example.com"}, {"password", "Correct horse"}},
         401,
         12},
        {"300 bytes",
         {{"email", "player@example.com"}, {"password", std::string(300, 'c')}},
         401,
         12},
        {"right", {{"email", "player@example.com"}, {"password", "correct horse"}}, 200, 0},
        {"right, other case",
         {{"email", "PLAYER@example.COM"}, {"password", "correct horse"}},
         200,
         0},
    };
    for (const Case& c : cases) {
        const Reply r = api.Post("/v1/sessions", c.body);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.raw;
        EXPECT_EQ(r.Code(), c.code) << c.what;
        // Only successful replies carry an account and tokens to check.
        if (r.status == 200) {
            EXPECT_EQ(r.body["uid"], reg.body["uid"]) << c.what;
            // The registered spelling comes back even when the sign-in used capitals.
            EXPECT_EQ(r.body["email"], "player@example.com") << c.what;
            EXPECT_EQ(api.Get("/v1/accounts/me", r.body["accessToken"]).status, 200) << c.what;
        }
    }
}

TEST_F(Accounts, RefreshRotatesAndAReusedTokenEndsTheSession) {
    ASSERT_EQ(api.Register("rot@example.com").status, 201);
    const Reply first = api.SignIn("rot@example.com");
    ASSERT_EQ(first.status, 200);
    // The first use of a refresh token succeeds and replaces both tokens. The old one is kept in
    // first so that it can be presented again below.
    const Reply second =
        api.Post("/v1/sessions/refresh", {{"refreshToken", first.body["refreshToken"]}});
    ASSERT_EQ(second.status, 200) << second.raw;
    EXPECT_NE(second.body["accessToken"], first.body["accessToken"]);
    EXPECT_NE(second.body["refreshToken"], first.body["refreshToken"]);
    EXPECT_EQ(second.body["uid"], first.body["uid"]);
    EXPECT_EQ(api.Get("/v1/accounts/me", second.body["accessToken"]).status, 200);

    // Another session of the same user, which the reuse must leave alone.
    const Reply other = api.SignIn("rot@example.com");
    // Opened before the reuse, so that it is already there to be ended if the server closed more
    // than the one session.
    ASSERT_EQ(other.status, 200);

    const Reply reused =
        api.Post("/v1/sessions/refresh", {{"refreshToken", first.body["refreshToken"]}});
    EXPECT_EQ(reused.status, 401);
    // A token that was already exchanged has its own code, 122, while one that is unknown or
    // belongs to an ended session gives 121.
    EXPECT_EQ(reused.Code(), 122);
    // The session is over for whoever holds its newer tokens too.
    EXPECT_EQ(api.Get("/v1/accounts/me", second.body["accessToken"]).Code(), 120);
    // This token was never used itself; it fails because the reuse of its predecessor ended the
    // session they share.
    EXPECT_EQ(
        api.Post("/v1/sessions/refresh", {{"refreshToken", second.body["refreshToken"]}}).Code(),
        121);
    EXPECT_EQ(api.Get("/v1/accounts/me", first.body["accessToken"]).Code(), 120);
    EXPECT_EQ(api.Get("/v1/accounts/me", other.body["accessToken"]).status, 200);
    // Shows that the other session can still be renewed, not just that its current access token
    // works.
    EXPECT_EQ(
        api.Post("/v1/sessions/refresh", {{"refreshToken", other.body["refreshToken"]}}).status,
        200);

    EXPECT_EQ(api.Post("/v1/sessions/refresh", {{"refreshToken", "unknown"}}).Code(), 121);
    // A missing field gives 103 and a value of the wrong type 101, both distinct from a
    // well-formed token that matches nothing.
    EXPECT_EQ(api.Post("/v1/sessions/refresh", json::object()).Code(), 103);
    EXPECT_EQ(api.Post("/v1/sessions/refresh", {{"refreshToken", 5}}).Code(), 101);
    // An access token is not a refresh token.
    EXPECT_EQ(
        api.Post("/v1/sessions/refresh", {{"refreshToken", other.body["accessToken"]}}).Code(),
        121);
}

TEST_F(Accounts, SignOutEndsThatSessionOnly) {
    ASSERT_EQ(api.Register("out@example.com").status, 201);
    // Two sessions of one user: a is signed out, and b shows that nothing else was.
    const Reply a = api.SignIn("out@example.com");
    const Reply b = api.SignIn("out@example.com");
    ASSERT_EQ(a.status, 200);
    ASSERT_EQ(b.status, 200);
    const Reply bye = api.Delete("/v1/sessions/current", a.body["accessToken"]);
    EXPECT_EQ(bye.status, 204);
    const Reply after = api.Get("/v1/accounts/me", a.body["accessToken"]);
    EXPECT_EQ(after.status, 401);
    EXPECT_EQ(after.Code(), 120);
    // HTTP requires a 401 reply to name the authentication scheme in this header.
    EXPECT_EQ(after.Header("WWW-Authenticate"), "Bearer");
    // Signing out ends the refresh token as well; otherwise it could be exchanged for a new access
    // token.
    EXPECT_EQ(api.Post("/v1/sessions/refresh", {{"refreshToken", a.body["refreshToken"]}}).Code(),
              121);
    // Signing out twice is not silently accepted, because the token no longer identifies a
    // session.
    EXPECT_EQ(api.Delete("/v1/sessions/current", a.body["accessToken"]).status, 401);
    EXPECT_EQ(api.Get("/v1/accounts/me", b.body["accessToken"]).status, 200);
    EXPECT_EQ(api.Delete("/v1/sessions/current").Code(), 120);
}

TEST_F(Accounts, DisplayName) {
    const Reply reg =
        api.Post("/v1/accounts", {{"email", "name@example.com"}, {"password", "correct horse"}});
    ASSERT_EQ(reg.status, 201);
    const std::string token = reg.body["accessToken"];
    // A name left out at registration is stored as an empty string, although sending an empty one
    // is refused.
    EXPECT_EQ(reg.body["displayName"], "");
    struct Case {
        json body;
        int status;
        int code;
    };
    // The rows run in order on one account, so the last accepted name is the one expected after
    // the loop. Sending the e-mail along with a valid name is refused with 102, so this request
    // cannot be used to change the address.
    const std::vector<Case> cases = {
        {{{"displayName", ""}}, 400, 109},
        {{{"displayName", std::string(65, 'x')}}, 400, 109},
        {{{"displayName", 7}}, 400, 101},
        {json::object(), 400, 103},
        {{{"displayName", "Ok"}, {"email", "other@example.com"}}, 400, 102},
        {{{"displayName", std::string(64, 'x')}}, 200, 0},
        {{{"displayName", "Sea Star \u2605"}}, 200, 0},
    };
    for (const Case& c : cases) {
        const Reply r = api.Patch("/v1/accounts/me", c.body, token);
        EXPECT_EQ(r.status, c.status) << c.body.dump();
        EXPECT_EQ(r.Code(), c.code) << c.body.dump();
    }
    // Sent without a token. Had it been applied, the next line would read Nobody instead of the
    // star name.
    EXPECT_EQ(api.Patch("/v1/accounts/me", {{"displayName", "Nobody"}}).status, 401);
    EXPECT_EQ(api.Get("/v1/accounts/me", token).body["displayName"], "Sea Star \u2605");
    // Sign-in returns the name too, so the change has to show there as well as in the account.
    EXPECT_EQ(api.SignIn("name@example.com").body["displayName"], "Sea Star \u2605");
    EXPECT_EQ(api.SignIn("name@example.com").body["email"], "name@example.com");
}

// Builds its own server instead of using the fixture, because the token lifetime has to be in the
// configuration before the server starts.
TEST(AccountsExpiry, AnAccessTokenEndsAfterItsLifetimeAndTheRefreshTokenStillWorks) {
    TempDir dir;
    json config = TestConfig();
    config["tokens"] = {{"access_ttl_seconds", 1}};
    ServerProcess server(dir, config);
    Api api(server.port());
    const Reply reg = api.Register("short@example.com");
    ASSERT_EQ(reg.status, 201);
    EXPECT_EQ(reg.body["expiresIn"], 1);
    // More than twice the one-second lifetime, which leaves room even if times are kept in whole
    // seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(api.Get("/v1/accounts/me", reg.body["accessToken"]).Code(), 120);
    // Only the access lifetime was shortened, so the refresh token is still valid after the wait.
    const Reply fresh =
        api.Post("/v1/sessions/refresh", {{"refreshToken", reg.body["refreshToken"]}});
    ASSERT_EQ(fresh.status, 200);
    // The new token also lasts only one second, so it has to be used straight away.
    EXPECT_EQ(api.Get("/v1/accounts/me", fresh.body["accessToken"]).status, 200);
}

}  // namespace
}  // namespace kelp::testing
