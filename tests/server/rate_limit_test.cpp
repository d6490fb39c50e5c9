// Rate limits: per client in memory for sign-in, sign-up and reset requests, per address in
// storage for wrong passwords; 429 with Retry-After, and a setting that turns them all off.
#include <gtest/gtest.h>

#include "tests/server/server_process.h"

namespace kelp::testing {
namespace {

// Starts servers with very small rate limits and spends the allowance request by request until one
// is refused. Limited supplies the settings, and ExpectLimited checks the refusal and the wait it
// announces. The order of requests inside a test matters, because a sign-in that fails can use up
// allowance that later lines count on.
json Limited() {
    json c = TestConfig();
    c["rate_limits"] = {{"enabled", true},
                        {"sign_in", {{"burst", 4}, {"period_seconds", 60}}},
                        {"sign_up", {{"burst", 2}, {"period_seconds", 3600}}},
                        {"reset", {{"burst", 2}, {"period_seconds", 3600}}},
                        {"sign_in_failures_per_address", 3},
                        {"reset_cooldown_seconds", 0}};
    return c;
}

// mostWait is the longest Retry-After accepted, in seconds. A bucket gives back one request every
// period divided by burst: 3600 / 2 = 1800 for sign-ups and resets, 60 / 4 = 15 for sign-ins. The
// lower bound of 1 also catches a header that is not a number, which atoi turns into 0.
void ExpectLimited(const Reply& r, int mostWait, const char* what) {
    EXPECT_EQ(r.status, 429) << what << ": " << r.raw;
    EXPECT_EQ(r.Code(), 140) << what;
    EXPECT_EQ(r.Kind(), "rate_limit") << what;
    const int wait = std::atoi(r.Header("Retry-After").c_str());
    EXPECT_GE(wait, 1) << what;
    EXPECT_LE(wait, mostWait) << what;
}

TEST(RateLimits, EachKindOfRequestHasItsBucketPerClient) {
    TempDir dir;
    ServerProcess server(dir, Limited());
    Api api(server.port());
    EXPECT_EQ(api.Register("one@example.com").status, 201);
    EXPECT_EQ(api.Register("two@example.com").status, 201);
    ExpectLimited(api.Register("three@example.com"), 1800, "third sign-up");
    EXPECT_EQ(api.SignIn("three@example.com").Code(), 14) << "the limited sign-up made an account";

    // The sign-in above took one of the four.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(api.SignIn("one@example.com").status, 200);
    ExpectLimited(api.SignIn("one@example.com"), 15, "fifth sign-in");

    EXPECT_EQ(api.Post("/v1/password-resets", {{"email", "one@example.com"}}).status, 202);
    EXPECT_EQ(api.Post("/v1/password-resets", {{"email", "two@example.com"}}).status, 202);
    // A third address is refused as well, so the bucket counts the client's requests and not the
    // addresses asked for.
    ExpectLimited(api.Post("/v1/password-resets", {{"email", "x@example.com"}}), 1800,
                  "third reset");
}

TEST(RateLimits, WrongPasswordsForOneAddressLockItFromEveryClient) {
    TempDir dir;
    json config = Limited();
    // This replaces the whole sign_in object. With a burst of 100 the client's bucket stays out of
    // the way, and the count of failures for one address is what refuses.
    config["rate_limits"]["sign_in"] = {{"burst", 100}};
    ServerProcess server(dir, config);
    Api api(server.port());
    ASSERT_EQ(api.Register("target@example.com").status, 201);
    ASSERT_EQ(api.Register("bystander@example.com").status, 201);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(api.SignIn("TARGET@example.com", "guess " + std::to_string(i)).Code(), 12);
    // Even the right password waits now, and so does a second connection.
    ExpectLimited(api.SignIn("target@example.com"), 900, "after three wrong passwords");
    Api other(server.port());
    ExpectLimited(other.SignIn("target@example.com"), 900, "another connection");
    // The same client still signs in to another account, so the lock lies on the address and not
    // on the client.
    EXPECT_EQ(other.SignIn("bystander@example.com").status, 200);
    // The count is in storage: a restart keeps it.
    server.Stop(SIGTERM);
    ASSERT_TRUE(server.Start());
    // The port is asked for again, since the server process was started anew.
    ExpectLimited(Api(server.port()).SignIn("target@example.com"), 900, "after a restart");
}

TEST(RateLimits, TheSettingTurnsThemAllOff) {
    TempDir dir;
    // The option on the command line wins over enabled, which Limited sets to true in the config.
    ServerProcess server(dir, Limited(), {"--rate-limits", "off"});
    Api api(server.port());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(api.Register("u" + std::to_string(i) + "@example.com").status, 201);
    // Eight failures are past the limit of 3 for an address, and with the right password after
    // them nine sign-ins are past the burst of 4.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(api.SignIn("u0@example.com", "wrong password").Code(), 12);
    EXPECT_EQ(api.SignIn("u0@example.com").status, 200);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(api.Post("/v1/password-resets", {{"email", "u1@example.com"}}).status, 202);
}

}  // namespace
}  // namespace kelp::testing
