// The service's pure rules, in-process: which addresses are well formed, how they are compared
// and masked, and the per-client buckets.
#include <gtest/gtest.h>

#include "server/client_rate_limiter.h"
#include "server/email_address.h"
#include "server/record_history.h"

namespace kelp::server {
namespace {

// Calls the rule functions directly, without a server process. The address tests feed in tables
// and texts that sit right on a length limit. The limiter test hands in its own points in time, so
// refills come out exact and nothing has to wait. The history test turns kept values into text,
// adds to that text or damages it, and decodes it again.
TEST(EmailAddress, WellFormedTable) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"a@example.com", true},
        {"First.Last+tag@Sub.Example.co.uk", true},
        {"o'neil!#$%&*/=?^_`{|}~-@example.com", true},
        {"x@a-b.example", true},
        {std::string(64, 'l') + "@example.com", true},
        {std::string(65, 'l') + "@example.com", false},
        {"a@" + std::string(63, 'd') + ".com", true},
        {"a@" + std::string(64, 'd') + ".com", false},
        {"", false},
        {"plain", false},
        {"@example.com", false},
        {"a@", false},
        {"a@@example.com", false},
        {"a@b@example.com", false},
        {"a@localhost", false},
        {"a@example.123", false},
        {"a@-example.com", false},
        {"a@example-.com", false},
        {"a@example..com", false},
        {".a@example.com", false},
        {"a.@example.com", false},
        {"a..b@example.com", false},
        {"a b@example.com", false},
        {"a@exa mple.com", false},
        {"a\r\nBcc: x@example.com", false},
        {"a@example.com\r\nBcc: x@example.com", false},
        {"\"quoted\"@example.com", false},
        {"caf\xc3\xa9@example.com", false},
        {"a@[127.0.0.1]", false},
    };
    for (const auto& [email, ok] : cases) EXPECT_EQ(IsWellFormedEmail(email), ok) << email;
    // 254 characters in all at most.
    const std::string label(60, 'd');
    // The parts add up to 64 + 1 + 3 * 61 = 248 characters, so the last label gets six letters to
    // reach 254. One more letter would still be a fine label, so only the total length can refuse
    // the longer address.
    std::string longest = std::string(64, 'l') + "@" + label + "." + label + "." + label + ".";
    longest += std::string(254 - longest.size(), 'c');
    EXPECT_TRUE(IsWellFormedEmail(longest));
    EXPECT_FALSE(IsWellFormedEmail(longest + "c"));
}

TEST(EmailAddress, LowerCasingIsAsciiOnlyAndMasksShowOneLetterAndTheDomain) {
    EXPECT_EQ(LowerEmail("MiXeD.Case@ExAmPlE.CoM"), "mixed.case@example.com");
    // These bytes are a capital letter outside ASCII in UTF-8 and must pass through unchanged.
    EXPECT_EQ(LowerEmail("\xc3\x89@x.com"), "\xc3\x89@x.com");
    EXPECT_EQ(MaskEmail("Someone@Example.com"), "S***@Example.com");
    // Without an at sign there is no domain to show, and not even the first letter is given away.
    EXPECT_EQ(MaskEmail("nobody"), "***");
}

TEST(ClientRateLimiter, ABucketEmptiesAndRefillsEvenly) {
    ClientRateLimiter limiter;
    const BucketRule rule{3, 60};  // one every 20 s
    const auto t0 = ClientRateLimiter::Clock::now();
    // Take returns 0 when the request may go on and otherwise the seconds to wait. Three requests
    // at the same moment empty the bucket, and the next one is due after 60 / 3 = 20 seconds.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.Take("sign-in", "10.0.0.1", rule, t0), 0);
    EXPECT_EQ(limiter.Take("sign-in", "10.0.0.1", rule, t0), 20);
    EXPECT_EQ(limiter.Take("sign-in", "10.0.0.2", rule, t0), 0) << "another client";
    EXPECT_EQ(limiter.Take("sign-up", "10.0.0.1", rule, t0), 0) << "another kind";
    // Half a request has come back after 10 seconds, so 10 more remain. The refused request before
    // this one did not lengthen the wait.
    EXPECT_EQ(limiter.Take("sign-in", "10.0.0.1", rule, t0 + std::chrono::seconds(10)), 10);
    // After 21 seconds slightly more than one request has come back. This call takes the whole
    // one, and the small rest is not enough for the next call.
    EXPECT_EQ(limiter.Take("sign-in", "10.0.0.1", rule, t0 + std::chrono::seconds(21)), 0);
    EXPECT_GT(limiter.Take("sign-in", "10.0.0.1", rule, t0 + std::chrono::seconds(21)), 0);
}

TEST(RecordHistory, ValuesOfAnyTextSurviveAndOnlyTheNewestAreKept) {
    // The second text contains commas, colons, digits and a line break, and the third is empty. A
    // decoder that simply split the text at such signs would fail on them.
    const std::vector<KeptValue> values = {
        {3, 7, 1700000000, "2026-03-01T14:05:09.1234567+01:00"},
        {2, 5, 1690000000, "with,commas:and\nlines 12,3:"},
        {1, 1, 1680000000, ""},
    };
    const std::string encoded = EncodeHistory(values);
    EXPECT_EQ(DecodeHistory(encoded), values);
    EXPECT_TRUE(DecodeHistory("").empty());

    // Pushing keeps the newest first and cuts the oldest off.
    const KeptValue newest{4, 9, 1710000000, "x"};
    EXPECT_EQ(DecodeHistory(PushHistory(encoded, newest, 50)),
              (std::vector<KeptValue>{newest, values[0], values[1], values[2]}));
    // The limit includes the value being pushed: with 2, the new value and one older one remain.
    EXPECT_EQ(DecodeHistory(PushHistory(encoded, newest, 2)),
              (std::vector<KeptValue>{newest, values[0]}));
    EXPECT_EQ(DecodeHistory(PushHistory(encoded, newest, 1)), std::vector<KeptValue>{newest});

    // A damaged value loses itself and the newer ones after it; an unreadable text, all.
    const std::string damaged = encoded.substr(0, encoded.size() - 3);
    // Cutting three characters off the end costs values[0], the newest, so the text holds the
    // oldest value first, the reverse of the decoded order.
    EXPECT_EQ(DecodeHistory(damaged), (std::vector<KeptValue>{values[1], values[2]}));
    // The added entry announces 100 characters but brings only five, so it is dropped while the
    // complete ones before it stay.
    EXPECT_EQ(DecodeHistory(encoded + "9,9,9,100:short"), values);
    EXPECT_TRUE(DecodeHistory("garbage").empty());
    // Pushing onto an unreadable text starts a new history with the pushed value alone, just as
    // pushing onto an empty one does.
    EXPECT_EQ(DecodeHistory(PushHistory("garbage", newest, 50)), std::vector<KeptValue>{newest});
    EXPECT_EQ(DecodeHistory(PushHistory("", newest, 50)), std::vector<KeptValue>{newest});
}

}  // namespace
}  // namespace kelp::server
