// A whole-record save may carry its number within the session (Kelp-Save-Sequence) and the
// revision it expects (If-Match): a save numbered below one already applied changes nothing,
// and a save that finds the record moved on leaves its values as earlier versions only.
#include <gtest/gtest.h>

#include "tests/server/server_process.h"

namespace kelp::testing {
namespace {

// Saves one user's record with numbered and conditional headers and reads back what was stored.
// SetUp registers the account whose uid and token Save and Coins use. A save that is skipped or in
// conflict is still answered with 200, so the tests look at applied and conflict in the body and
// then at the stored coins. The members are built in the order they are declared: the directory,
// the server that runs in it, then the client that needs the server's port.
class RecordConditions : public ::testing::Test {
  protected:
    void SetUp() override {
        const Reply r = api.Register("numbered@example.com");
        ASSERT_EQ(r.status, 201);
        uid = r.body["uid"];
        token = r.body["accessToken"];
    }
    // An empty as stands for the session opened in SetUp. The path names the fixture's uid in
    // either case, so another token has to belong to the same user.
    Reply Save(const json& items, httplib::Headers headers, const std::string& as = "") {
        return api.Send("PUT", "/v1/users/" + uid + "/record", items.dump(),
                        as.empty() ? token : as, "application/json", std::move(headers));
    }
    json Coins() { return api.Get("/v1/users/" + uid + "/record", token).body["record"]["coins"]; }

    TempDir dir;
    ServerProcess server{dir};
    Api api{server.port()};
    std::string uid;
    std::string token;
};

TEST_F(RecordConditions, ASaveNumberedBelowOneAppliedInItsSessionChangesNothing) {
    // The first number sent is 2, so numbers may leave gaps. What counts is that 1 arrives after
    // it.
    Reply second = Save({{"coins", 20}}, {{"Kelp-Save-Sequence", "2"}});
    ASSERT_EQ(second.status, 200) << second.raw;
    EXPECT_EQ(second.body["applied"], true);
    Reply late = Save({{"coins", 10}}, {{"Kelp-Save-Sequence", "1"}});
    ASSERT_EQ(late.status, 200) << late.raw;
    EXPECT_EQ(late.body["applied"], false);
    // A skipped save reports the revision the record already had.
    EXPECT_EQ(late.body["revision"], second.body["revision"]);
    Reply again = Save({{"coins", 15}}, {{"Kelp-Save-Sequence", "2"}});
    EXPECT_EQ(again.body["applied"], false) << "a number is applied once";
    EXPECT_EQ(Coins(), 20);

    // Another session of the same user numbers from 1 again.
    const Reply other = api.SignIn("numbered@example.com");
    ASSERT_EQ(other.status, 200);
    Reply fresh = Save({{"coins", 30}}, {{"Kelp-Save-Sequence", "1"}}, other.body["accessToken"]);
    EXPECT_EQ(fresh.body["applied"], true);
    EXPECT_EQ(Coins(), 30);
    // Unnumbered saves are applied as before.
    EXPECT_EQ(Save({{"coins", 31}}, {}).body["applied"], true);
    EXPECT_EQ(Coins(), 31);
}

TEST_F(RecordConditions, ASaveThatFindsTheRecordMovedOnIsKeptAsEarlierVersions) {
    const Reply first = Save({{"coins", 1}, {"lives", 5}}, {});
    ASSERT_EQ(first.status, 200);
    // Both saves below expect this revision. The first one moves the record past it, so the second
    // finds it out of date.
    const int64_t base = first.body["revision"];
    Reply current = Save({{"coins", 2}}, {{"If-Match", std::to_string(base)}});
    EXPECT_EQ(current.body["applied"], true);
    Reply stale = Save({{"coins", 99}, {"lives", 7}}, {{"If-Match", std::to_string(base)}});
    ASSERT_EQ(stale.status, 200) << stale.raw;
    EXPECT_EQ(stale.body["applied"], false);
    EXPECT_EQ(stale.body["conflict"], true);
    EXPECT_EQ(Coins(), 2);
    const Reply versions = api.Get("/v1/users/" + uid + "/record/coins/versions", token);
    ASSERT_EQ(versions.status, 200);
    bool kept = false;
    // The value 99 was never the current one, yet it has to be among the earlier versions. Its
    // place in the list is left open, so the whole list is searched.
    for (const json& v : versions.body["versions"]) kept = kept || v["value"] == 99;
    EXPECT_TRUE(kept) << versions.raw;

    // A negative number, a word and a fraction are malformed and get 400, whereas a well-formed
    // but outdated revision gets 200 with conflict set.
    for (const char* bad : {"-1", "x", "1.5"}) {
        Reply r = Save({{"coins", 3}}, {{"If-Match", bad}});
        EXPECT_EQ(r.status, 400) << bad;
        EXPECT_EQ(r.Code(), 104) << bad;
    }
    EXPECT_EQ(Coins(), 2) << "nothing stored by a refused save";
}

}  // namespace
}  // namespace kelp::testing
