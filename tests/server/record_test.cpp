// The progress record: what a save may hold, revisions, kept versions and restores, and that a
// user reaches no record but their own.
#include <gtest/gtest.h>

#include "tests/server/server_process.h"

namespace kelp::testing {
namespace {

// Saves, reads and restores the items of one user's progress record over HTTP and checks values,
// error codes and numbering. The Record fixture registers the owner, Path builds routes below the
// owner's uid and Current fetches what is stored. Tests of refusals take Current first, try what
// must fail and compare again. Revisions count from 1 on each test's own server, so a save added
// to a test shifts the numbers expected after it.
constexpr const char* kTime = "2026-03-01T14:05:09.1234567+01:00";

// The fourteen items a save of a new player's progress writes.
json NewPlayerItems() {
    return {{"coins", 0},
            {"kelpbucks", 0},
            {"skillshots", 10},
            {"lives", 10},
            {"points", 0},
            {"worldUnlocked1", 1},
            {"worldUnlocked2", 0},
            {"worldUnlocked3", 0},
            {"chosenCharID", 1},
            {"chosenWeaponID", 1},
            {"chosenSkillID", 1},
            {"unlockedItems", "100000000010000000001000000000"},
            {"rewardAdsClaimed", "0"},
            {"dateAccCreated", kTime}};
}

// Each test gets a new server in a new directory. The members are built in the order declared,
// because the server needs the directory and the client needs the server's port. uid and token
// belong to the owner; a second user's values stay in locals.
class Record : public ::testing::Test {
  protected:
    void SetUp() override {
        const Reply r = api.Register("owner@example.com");
        ASSERT_EQ(r.status, 201);
        uid = r.body["uid"];
        token = r.body["accessToken"];
    }
    // rest is appended as it stands, so it has to begin with a slash.
    std::string Path(const std::string& rest = "") const {
        return "/v1/users/" + uid + "/record" + rest;
    }
    // This is the whole answer and not just the record, so comparing two results also catches a
    // revision that moved while the values stayed equal.
    json Current() { return api.Get(Path(), token).body; }

    TempDir dir;
    ServerProcess server{dir};
    Api api{server.port()};
    std::string uid;
    std::string token;
};

TEST_F(Record, ANewAccountHasNoRecordUntilItsFirstSave) {
    const Reply none = api.Get(Path(), token);
    // Before the first save the answer is an error with a code of its own, not an empty record.
    EXPECT_EQ(none.status, 404);
    EXPECT_EQ(none.Code(), 130);

    const Reply saved = api.Put(Path(), NewPlayerItems(), token);
    ASSERT_EQ(saved.status, 200) << saved.raw;
    EXPECT_EQ(saved.body["revision"], 1);
    const Reply got = api.Get(Path(), token);
    ASSERT_EQ(got.status, 200);
    EXPECT_EQ(got.body["uid"], uid);
    EXPECT_EQ(got.body["revision"], 1);
    // Every value must come back as it was sent, including the timestamp's text with its seven
    // decimals and its offset.
    EXPECT_EQ(got.body["record"], NewPlayerItems());
    EXPECT_EQ(got.Header("Cache-Control"), "no-store");
}

TEST_F(Record, ValuesAtTheEdgesOfEachRuleAreKept) {
    std::string name64;
    // This letter takes two bytes in UTF-8, so the name has 64 characters but 128 bytes. It is
    // accepted below, which shows that the limit counts characters.
    for (int i = 0; i < 64; ++i) name64 += "\u00e9";
    // These values sit on the limits: both ends of the signed 32-bit range, 64 digits, a leap day
    // and an offset of -14:00. The "0" stands between two timestamps so that each of these saves
    // changes the item.
    const std::vector<json> saves = {
        {{"coins", -2147483648LL}, {"kelpbucks", 2147483647}},
        {{"unlockedItems", ""}},
        {{"unlockedItems", std::string(64, '9')}},
        {{"rewardAdsClaimed", kTime}},
        {{"rewardAdsClaimed", "0"}},
        {{"rewardAdsClaimed", "2026-03-01T13:05:09Z"}},
        {{"dateAccCreated", ""}},
        {{"dateAccCreated", "2024-02-29T23:59:59.9999999-14:00"}},
        {{"username", name64}},
        {{"username", "x"}},
    };
    for (const json& s : saves) {
        const Reply r = api.Put(Path(), s, token);
        EXPECT_EQ(r.status, 200) << s.dump() << ": " << r.raw;
        // Only the keys of this save are compared, since the record may hold items from the saves
        // before it.
        const json record = Current()["record"];
        for (const auto& [k, v] : s.items()) EXPECT_EQ(record[k], v) << k;
    }
    // Each save changes a value and so makes exactly one revision. Two equal saves in a row would
    // make this number too high.
    EXPECT_EQ(Current()["revision"], int(saves.size()));
}

TEST_F(Record, EveryBadKeyTypeOrValueRefusesTheWholeSave) {
    ASSERT_EQ(api.Put(Path(), NewPlayerItems(), token).status, 200);
    const json before = Current();
    // In these tables 101 goes with a wrong JSON type, 102 with an unknown key, 103 with nothing
    // to save and 104 with a value of the right type that breaks its rule.
    struct Case {
        json body;
        int code;
    };
    // The literal 1e3 is a double, so it is refused like 1.5 although its value is whole.
    // 18446744073709551615 is the largest unsigned 64-bit number; read as signed it would become
    // -1 and slip into the range. Rows that begin with coins 99 pair a good item with a bad one.
    const std::vector<Case> cases = {
        {{{"coins", "5"}}, 101},
        {{{"coins", true}}, 101},
        {{{"coins", nullptr}}, 101},
        {{{"coins", json::array({1})}}, 101},
        {{{"coins", 1.5}}, 104},
        {{{"coins", 1e3}}, 104},
        {{{"coins", 2147483648LL}}, 104},
        {{{"coins", -2147483649LL}}, 104},
        {{{"coins", 18446744073709551615ULL}}, 104},
        {{{"coins", 99}, {"lives", "ten"}}, 101},
        {{{"coins", 99}, {"Coins", 5}}, 102},
        {{{"coins", 99}, {"gems", 5}}, 102},
        {{{"unlockedItems", "10a"}}, 104},
        {{{"unlockedItems", " 1"}}, 104},
        {{{"unlockedItems", std::string(65, '1')}}, 104},
        {{{"unlockedItems", 101}}, 101},
        {{{"rewardAdsClaimed", ""}}, 104},
        {{{"rewardAdsClaimed", "1"}}, 104},
        {{{"rewardAdsClaimed", "2026-13-01T00:00:00.0000000+00:00"}}, 104},
        {{{"rewardAdsClaimed", "2026-02-30T00:00:00.0000000+00:00"}}, 104},
        {{{"rewardAdsClaimed", "2026-03-01 14:05:09"}}, 104},
        {{{"rewardAdsClaimed", 0}}, 101},
        {{{"dateAccCreated", "0"}}, 104},
        {{{"dateAccCreated", "yesterday"}}, 104},
        {{{"username", ""}}, 104},
        {{{"username", std::string(65, 'u')}}, 104},
        {{{"username", 3}}, 101},
        {json::object(), 103},
    };
    for (const Case& c : cases) {
        const Reply r = api.Put(Path(), c.body, token);
        EXPECT_EQ(r.status, 400) << c.body.dump();
        EXPECT_EQ(r.Code(), c.code) << c.body.dump() << ": " << r.raw;
        EXPECT_EQ(r.Kind(), "validation") << c.body.dump();
    }
    // One comparison covers the whole table: no case may have stored a value or made a revision,
    // not even the good coins 99 beside a bad item.
    EXPECT_EQ(Current(), before);

    // The same rules through the one-item route.
    const std::vector<std::pair<std::string, Case>> items = {
        {"coins", {{{"value", "5"}}, 101}}, {"coins", {{{"value", 2147483648LL}}, 104}},
        {"coins", {json::object(), 103}},   {"coins", {{{"value", 1}, {"extra", 2}}, 102}},
        {"gems", {{{"value", 1}}, 102}},    {"unlockedItems", {{{"value", "12x"}}, 104}},
    };
    for (const auto& [key, c] : items) {
        // The key now comes from the path and the value from the body, so 102 can mean an unknown
        // item, as with gems, or an unexpected member, as with extra.
        const Reply r = api.Put(Path("/" + key), c.body, token);
        EXPECT_EQ(r.status, 400) << key << " " << c.body.dump();
        EXPECT_EQ(r.Code(), c.code) << key << " " << c.body.dump() << ": " << r.raw;
    }
    EXPECT_EQ(Current(), before);
}

TEST_F(Record, OneItemIsOneRevision) {
    ASSERT_EQ(api.Put(Path(), NewPlayerItems(), token).status, 200);
    const Reply r = api.Put(Path("/coins"), {{"value", 250}}, token);
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body["revision"], 2);
    // Only coins may differ from the first save; the one-item route has to leave the other items
    // alone.
    json expected = NewPlayerItems();
    expected["coins"] = 250;
    EXPECT_EQ(Current()["record"], expected);
    // username is not among the items saved first, so this route can add an item as well as change
    // one.
    EXPECT_EQ(api.Put(Path("/username"), {{"value", "Kelpie"}}, token).body["revision"], 3);
    EXPECT_EQ(Current()["record"]["username"], "Kelpie");
}

TEST_F(Record, OverwrittenValuesAreKeptAndRestoredAsNewValues) {
    for (int coins : {1, 2, 3}) {
        ASSERT_EQ(api.Put(Path(), {{"coins", coins}, {"lives", 10}}, token).status, 200);
    }
    // Rewriting an unchanged value keeps nothing new and makes no revision.
    ASSERT_EQ(api.Put(Path(), {{"coins", 3}, {"lives", 10}}, token).body["revision"], 3);
    Reply v = api.Get(Path("/coins/versions"), token);
    ASSERT_EQ(v.status, 200) << v.raw;
    EXPECT_EQ(v.body["key"], "coins");
    EXPECT_EQ(v.body["current"]["version"], 3);
    EXPECT_EQ(v.body["current"]["value"], 3);
    EXPECT_EQ(v.body["current"]["revision"], 3);
    // The list runs from newest to oldest and leaves out the current value: after 1, 2 and 3 it
    // holds versions 2 and 1.
    ASSERT_EQ(v.body["versions"].size(), 2u);
    EXPECT_EQ(v.body["versions"][0]["version"], 2);
    EXPECT_EQ(v.body["versions"][0]["value"], 2);
    EXPECT_EQ(v.body["versions"][1]["version"], 1);
    EXPECT_EQ(v.body["versions"][1]["value"], 1);
    // lives was sent with every save but never changed, so it has no earlier version.
    EXPECT_EQ(api.Get(Path("/lives/versions"), token).body["versions"].size(), 0u);

    // A restore does not turn the numbering back. The value of version 1 is written as version 4,
    // and the 3 it replaces joins the earlier versions, which grow from two to three.
    const Reply restored = api.Post(Path("/coins/versions/1/restore"), json::object(), token);
    ASSERT_EQ(restored.status, 200) << restored.raw;
    EXPECT_EQ(restored.body["revision"], 4);
    EXPECT_EQ(restored.body["current"]["version"], 4);
    EXPECT_EQ(restored.body["current"]["value"], 1);
    EXPECT_EQ(Current()["record"]["coins"], 1);
    EXPECT_EQ(Current()["revision"], 4);
    v = api.Get(Path("/coins/versions"), token);
    ASSERT_EQ(v.body["versions"].size(), 3u);
    EXPECT_EQ(v.body["versions"][0]["value"], 3);

    // Version 99 was never made, 0 and -1 lie below the first one, and the rest are not numbers. A
    // parser that stopped at the first letter would take 1x for version 1 and restore it.
    for (const char* bad : {"99", "0", "-1", "abc", "1x"}) {
        const Reply r = api.Post(Path("/coins/versions/" + std::string(bad) + "/restore"),
                                 json::object(), token);
        EXPECT_EQ(r.status, 404) << bad;
    }
    // An unknown item has its own code, even when the version number would be valid for another
    // item.
    EXPECT_EQ(api.Post(Path("/gems/versions/1/restore"), json::object(), token).Code(), 102);
    EXPECT_EQ(api.Get(Path("/gems/versions"), token).Code(), 102);
    EXPECT_EQ(Current()["revision"], 4);
}

TEST_F(Record, OnlyTheNewestFiftyVersionsOfAnItemAreKept) {
    for (int i = 1; i <= 55; ++i)
        ASSERT_EQ(api.Put(Path("/points"), {{"value", i}}, token).status, 200);
    const Reply v = api.Get(Path("/points/versions"), token);
    // After 55 saves the current value is 55, and 54 older ones were overwritten. The newest fifty
    // of those run from 54 down to 5. Value and version number are equal here, because points
    // starts at 1 and rises by one each time.
    ASSERT_EQ(v.body["versions"].size(), 50u);
    EXPECT_EQ(v.body["current"]["value"], 55);
    EXPECT_EQ(v.body["versions"].front()["value"], 54);
    EXPECT_EQ(v.body["versions"].back()["value"], 5);
    // Version 4 is the first one past the cut and 5 the last one kept. Restoring 5 makes a new
    // version, so the refused restore is tried first.
    EXPECT_EQ(api.Post(Path("/points/versions/4/restore"), json::object(), token).status, 404);
    EXPECT_EQ(api.Post(Path("/points/versions/5/restore"), json::object(), token).status, 200);
}

TEST_F(Record, AnotherUsersRecordIsAnsweredAsNone) {
    ASSERT_EQ(api.Put(Path(), NewPlayerItems(), token).status, 200);
    // The second value gives coins an earlier version, so the restore route below is tried on a
    // version that exists.
    ASSERT_EQ(api.Put(Path("/coins"), {{"value", 7}}, token).status, 200);
    const json ownerBefore = Current();

    const Reply intruder = api.Register("intruder@example.com");
    ASSERT_EQ(intruder.status, 201);
    const std::string theirs = intruder.body["accessToken"];
    const std::string theirUid = intruder.body["uid"];
    // The intruder has a record too, so the refusals below cannot come from the lack of one. Its
    // coins are read again at the end, to show that no request meant for the owner landed there.
    ASSERT_EQ(api.Put("/v1/users/" + theirUid + "/record", {{"coins", 1}}, theirs).status, 200);

    // What "no record" looks like, for a user id nobody has.
    const Reply none = api.Get("/v1/users/00000000000000000000000000000000/record", theirs);
    ASSERT_EQ(none.status, 404);

    // A null body means that nothing is sent, while json::object() sends an empty object.
    struct Case {
        const char* method;
        std::string path;
        json body;
    };
    const std::vector<Case> cases = {
        {"GET", Path(), nullptr},
        {"PUT", Path(), {{"coins", 999}}},
        {"PUT", Path("/coins"), {{"value", 999}}},
        {"GET", Path("/coins/versions"), nullptr},
        {"POST", Path("/coins/versions/1/restore"), json::object()},
    };
    for (const Case& c : cases) {
        const Reply r = api.Send(c.method, c.path, c.body.is_null() ? "" : c.body.dump(), theirs);
        EXPECT_EQ(r.status, 404) << c.method << " " << c.path;
        // The text must equal the answer for an unknown user id exactly; any difference would tell
        // the caller that the owner exists.
        EXPECT_EQ(r.raw, none.raw) << c.method << " " << c.path;
        // Without a token each route answers 401, so the 404 above is for callers who are signed
        // in.
        const Reply anonymous = api.Send(c.method, c.path, c.body.is_null() ? "" : c.body.dump());
        EXPECT_EQ(anonymous.status, 401) << c.method << " " << c.path;
    }
    EXPECT_EQ(Current(), ownerBefore);
    EXPECT_EQ(api.Get("/v1/users/" + theirUid + "/record", theirs).body["record"],
              json({{"coins", 1}}));
}

}  // namespace
}  // namespace kelp::testing
