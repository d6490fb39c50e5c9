// Anonymous players and their cloud saves, as a client sees them over HTTP: one player per
// installation secret, the tagged name, tokens that open only their own API, the save's key
// and value rules at their limits, saves kept apart per player and environment, the
// per-player request limit, and the served ad creatives.
#include <gtest/gtest.h>

#include <regex>

#include "tests/server/server_process.h"

namespace kelp::testing {
namespace {

// Each test starts its own server on a fresh TempDir and drives it over HTTP, checking status,
// error code and body together. SignIn turns an installation secret and an environment into a
// Player, whose access token the later requests carry. Save wraps the cloud-save write that the
// CloudSave tests repeat. Tests share no server state, so they can run in any order, but the
// requests within one test build on each other: stored keys, spent tokens and used request budget
// carry forward.
const std::string kSecret = "0123456789abcdef0123456789abcdef";

// Adds a players section with two environments to the base test config. Tests that need tighter
// limits add their own keys to the returned copy before they start the server.
json PlayersConfig() {
    json c = TestConfig();
    c["players"] = {{"environments", {"production", "staging"}}};
    return c;
}

struct Player {
    std::string id;
    std::string access;
    std::string refresh;
};

// A failed sign-in is recorded with EXPECT, because gtest's ASSERT macros cannot be used in a
// function that returns a value. The caller then gets a Player with empty strings, and the fields
// of an error body are never read as tokens.
Player SignIn(Api& api, const std::string& secret = kSecret,
              const std::string& environment = "production") {
    const Reply r =
        api.Post("/v1/players/anonymous", {{"secret", secret}, {"environment", environment}});
    EXPECT_EQ(r.status, 200) << r.raw;
    if (r.status != 200) return {};
    return {r.body["playerId"], r.body["accessToken"], r.body["refreshToken"]};
}

// The items go in as one JSON object of key to value, so a single call can write several keys.
// Callers expect 204 on success.
Reply Save(Api& api, const Player& p, const json& items) {
    return api.Post("/v1/cloud-save/items", {{"items", items}}, p.access);
}

TEST(Players, OneInstallationSecretIsOnePlayer) {
    TempDir dir;
    ServerProcess server(dir, PlayersConfig());
    Api api(server.port());
    const Player first = SignIn(api);
    const Player again = SignIn(api);
    EXPECT_FALSE(first.id.empty());
    EXPECT_EQ(again.id, first.id);
    // Signing in again yields a new access token for the same player, so equal ids do not come
    // from a repeated reply.
    EXPECT_NE(again.access, first.access);
    // One extra character in the secret is enough to make another player.
    EXPECT_NE(SignIn(api, kSecret + "x").id, first.id);
    // The same player in another environment the server lists.
    EXPECT_EQ(SignIn(api, kSecret, "staging").id, first.id);
    // The default environment is production.
    const Reply plain = api.Post("/v1/players/anonymous", {{"secret", kSecret}});
    // The fallback "" makes a reply without the field fail this comparison instead of throwing.
    EXPECT_EQ(plain.body.value("environment", ""), "production");

    struct Case {
        json body;
        int code;
    };
    // The secret is refused with 166 both at 5 characters and at 257, while an unlisted
    // environment gives 160, a missing secret 103 and an unknown field 102. Each body breaks a
    // single rule, so the expected code does not depend on which check runs first.
    const std::vector<Case> refused = {
        {{{"secret", kSecret}, {"environment", "dev"}}, 160}, {{{"secret", "short"}}, 166},
        {{{"secret", std::string(257, 'a')}}, 166},           {json::object(), 103},
        {{{"secret", kSecret}, {"extra", 1}}, 102},
    };
    for (const Case& c : refused) {
        const Reply r = api.Post("/v1/players/anonymous", c.body);
        EXPECT_EQ(r.status, 400) << c.body.dump();
        EXPECT_EQ(r.Code(), c.code) << c.body.dump();
        EXPECT_EQ(r.Kind(), "validation") << c.body.dump();
    }
    const Reply listed = api.Get("/v1/players/environments");
    EXPECT_EQ(listed.body["environments"], json({"production", "staging"}));
}

TEST(Players, NamesComeBackTaggedAndAreChecked) {
    TempDir dir;
    ServerProcess server(dir, PlayersConfig());
    Api api(server.port());
    const Player p = SignIn(api);
    // A player who has set no name gets an empty string, not an error.
    EXPECT_EQ(api.Get("/v1/players/me/name", p.access).body["name"], "");
    const Reply set = api.Put("/v1/players/me/name", {{"name", "Tolo"}}, p.access);
    ASSERT_EQ(set.status, 200) << set.raw;
    const std::string tagged = set.body["name"];
    // regex_match must cover the whole string, so exactly four digits have to follow "Tolo#". The
    // read below then has to return the same tag, which shows that it is kept and not drawn anew
    // for each reply.
    EXPECT_TRUE(std::regex_match(tagged, std::regex("Tolo#[0-9]{4}"))) << tagged;
    EXPECT_EQ(api.Get("/v1/players/me/name", p.access).body["name"], tagged);

    // Two bytes per character tell a limit on characters from one on bytes: 50 characters in 100
    // bytes pass, and adding "x" makes 51 and is refused.
    std::string fifty;
    for (int i = 0; i < 50; ++i) fifty += "\xc3\xa9";  // é: 50 characters, 100 bytes
    struct Case {
        std::string name;
        bool ok;
    };
    // The refused names hold a tab, DEL (0x7f) and U+0085, a control character that takes two
    // bytes in UTF-8, so a check of single bytes below 0x20 would miss the last two. The "z" after
    // \x85 also ends the escape: a hex digit there would be read as part of it.
    const std::vector<Case> cases = {
        {"T", true},     {fifty, true},    {fifty + "x", false},  {"", false},
        {"a\tb", false}, {"a\x7f", false}, {"a\xc2\x85z", false}, {"Name with spaces", true},
    };
    for (const Case& c : cases) {
        const Reply r = api.Put("/v1/players/me/name", {{"name", c.name}}, p.access);
        EXPECT_EQ(r.status, c.ok ? 200 : 400) << c.name << ": " << r.raw;
        if (!c.ok) {
            EXPECT_EQ(r.Code(), 165) << c.name;
        }
    }
}

TEST(Players, TokensOpenOnlyTheirOwnApi) {
    TempDir dir;
    ServerProcess server(dir, PlayersConfig());
    Api api(server.port());
    const Player p = SignIn(api);
    const Reply account = api.Register("someone@example.com");
    ASSERT_EQ(account.status, 201);
    const std::string accountToken = account.body["accessToken"];

    // Account and player tokens are tried against each other's endpoints. The mix-up must give 401
    // in both directions, for access tokens and for refresh tokens alike.
    EXPECT_EQ(api.Get("/v1/cloud-save/keys", accountToken).status, 401);
    EXPECT_EQ(api.Get("/v1/players/me/name", accountToken).status, 401);
    EXPECT_EQ(api.Get("/v1/accounts/me", p.access).status, 401);
    // The path holds the player's own id, so the refusal comes from the kind of token and not from
    // asking for someone else's record.
    EXPECT_EQ(api.Get("/v1/users/" + p.id + "/record", p.access).status, 401);
    EXPECT_EQ(api.Post("/v1/sessions/refresh", {{"refreshToken", p.refresh}}).status, 401);
    EXPECT_EQ(
        api.Post("/v1/players/anonymous/refresh", {{"refreshToken", account.body["refreshToken"]}})
            .status,
        401);
    EXPECT_EQ(api.Get("/v1/cloud-save/keys").status, 401);

    // A refresh gives a new pair; the spent token, sent again, ends the session.
    const Reply renewed = api.Post("/v1/players/anonymous/refresh", {{"refreshToken", p.refresh}});
    ASSERT_EQ(renewed.status, 200) << renewed.raw;
    EXPECT_EQ(renewed.body["playerId"], p.id);
    const std::string next = renewed.body["accessToken"];
    // This success matters for the last check of the sequence: the same token must work now and
    // give 401 once the spent refresh token has been replayed.
    EXPECT_EQ(api.Get("/v1/cloud-save/keys", next).status, 200);
    EXPECT_EQ(api.Post("/v1/players/anonymous/refresh", {{"refreshToken", p.refresh}}).Code(), 122);
    EXPECT_EQ(api.Get("/v1/cloud-save/keys", next).status, 401);

    // The replay ended the earlier session, so sign-out needs a new one. The same secret can still
    // sign in.
    const Player q = SignIn(api);
    EXPECT_EQ(api.Send("POST", "/v1/players/anonymous/sign-out", "", q.access).status, 204);
    EXPECT_EQ(api.Get("/v1/cloud-save/keys", q.access).status, 401);
}

TEST(CloudSave, ValuesComeBackAsSaved) {
    TempDir dir;
    ServerProcess server(dir, PlayersConfig());
    Api api(server.port());
    const Player p = SignIn(api);
    const json items = {{"text", "just a string"},
                        {"int", 420},
                        {"float", 2.5},
                        {"bool", true},
                        {"object", {{"Some", "Example"}, {"Stuff", 420}}},
                        {"null", nullptr}};
    ASSERT_EQ(Save(api, p, items).status, 204);
    const Reply got =
        api.Get("/v1/cloud-save/items?keys=text,int,float,bool,object,null,missing", p.access);
    ASSERT_EQ(got.status, 200) << got.raw;
    // The whole object is compared, so "missing" must be absent from the reply, while the saved
    // null must come back as a null.
    EXPECT_EQ(got.body["items"], items);
    // JSON arrays compare in order, so the keys must be listed sorted and not in the order they
    // were saved.
    EXPECT_EQ(api.Get("/v1/cloud-save/keys", p.access).body["keys"],
              json({"bool", "float", "int", "null", "object", "text"}));

    // Overwrite, delete (a missing key too), and the environment and player apart.
    ASSERT_EQ(Save(api, p, {{"int", 421}}).status, 204);
    EXPECT_EQ(api.Get("/v1/cloud-save/items?keys=int", p.access).body["items"]["int"], 421);
    EXPECT_EQ(api.Delete("/v1/cloud-save/items/int", p.access).status, 204);
    EXPECT_EQ(api.Delete("/v1/cloud-save/items/never", p.access).status, 204);
    EXPECT_EQ(api.Get("/v1/cloud-save/items?keys=int", p.access).body["items"], json::object());

    // Same secret and therefore same player id, yet the key list is empty: saves belong to the
    // pair of player and environment.
    const Player staging = SignIn(api, kSecret, "staging");
    EXPECT_EQ(api.Get("/v1/cloud-save/keys", staging.access).body["keys"], json::array());
    const Player other = SignIn(api, "another installation secret, long enough");
    EXPECT_EQ(api.Get("/v1/cloud-save/items?keys=text", other.access).body["items"],
              json::object());
    // Deleting answers 204 whether or not the key exists, so the status alone proves nothing here.
    // The read with the first player's token shows that the value survived.
    EXPECT_EQ(api.Delete("/v1/cloud-save/items/text", other.access).status, 204);
    EXPECT_EQ(api.Get("/v1/cloud-save/items?keys=text", p.access).body["items"]["text"],
              "just a string");
}

TEST(CloudSave, KeysValuesAndCountsAtTheirLimits) {
    TempDir dir;
    json config = PlayersConfig();
    // Small limits keep the cases short. They must differ, so that too many items in one save
    // (163) can be told from too many stored keys (164).
    config["players"]["max_items_per_save"] = 3;
    config["players"]["max_keys"] = 4;
    ServerProcess server(dir, config);
    Api api(server.port());
    const Player p = SignIn(api);
    struct Case {
        std::string what;
        json items;
        int status;
        int code;
    };
    const std::string k255(255, 'k');
    // The cases run in order against one player, so accepted saves count towards later ones. By
    // "three items" the store holds k255, "AZaz09_-" and "v"; "v" is overwritten, "a" and "b" are
    // new, and 3 + 2 = 5 exceeds the 4 allowed. A string value is measured with its two quotes:
    // 65534 + 2 = 65536 bytes pass, 65535 + 2 do not.
    const std::vector<Case> cases = {
        {"key of 255", {{k255, 1}}, 204, 0},
        {"key of 256", {{k255 + "k", 1}}, 400, 161},
        {"empty key", {{"", 1}}, 400, 161},
        {"key with a dot", {{"a.b", 1}}, 400, 161},
        {"key with a space", {{"a b", 1}}, 400, 161},
        {"all the allowed characters", {{"AZaz09_-", 1}}, 204, 0},
        {"value at the limit", {{"v", std::string(65534, 'x')}}, 204, 0},
        {"value one byte over", {{"v", std::string(65535, 'x')}}, 413, 162},
        {"three items", {{"a", 1}, {"b", 2}, {"v", 3}}, 400, 164},  // five keys in all
        {"four items", {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}}, 400, 163},
        {"no item", json::object(), 400, 103},
        {"not an object", json::array({1}), 400, 101},
    };
    for (const Case& c : cases) {
        const Reply r = Save(api, p, c.items);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.raw;
        if (c.code) {
            EXPECT_EQ(r.Code(), c.code) << c.what;
            EXPECT_EQ(r.Kind(), "validation") << c.what;
        }
    }
    // The refused saves changed nothing: the three accepted keys are all there is.
    EXPECT_EQ(api.Get("/v1/cloud-save/keys", p.access).body["keys"], json({"AZaz09_-", k255, "v"}));
    EXPECT_EQ(Save(api, p, {{"a", 1}}).status, 204) << "the fourth key fits";
    // Reads and deletes apply the same key rule as saves, so a malformed key is an error and not
    // merely a missing one.
    EXPECT_EQ(api.Get("/v1/cloud-save/items?keys=a.b", p.access).Code(), 161);
    EXPECT_EQ(api.Get("/v1/cloud-save/items", p.access).Code(), 103);
    EXPECT_EQ(api.Delete("/v1/cloud-save/items/a.b", p.access).Code(), 161);
}

TEST(CloudSave, RequestsAreLimitedPerPlayer) {
    TempDir dir;
    json config = PlayersConfig();
    config["rate_limits"] = {{"enabled", true}};
    config["players"]["requests_per_minute"] = 5;
    ServerProcess server(dir, config);
    Api api(server.port());
    const Player p = SignIn(api);
    const Player other = SignIn(api, "another installation secret, long enough");
    // These five saves use up the whole minute's budget, so the next request is the first one
    // over. The sign-in above does not count against it.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Save(api, p, {{"n", i}}).status, 204) << i;
    const Reply limited = api.Get("/v1/cloud-save/keys", p.access);
    EXPECT_EQ(limited.status, 429) << limited.raw;
    EXPECT_EQ(limited.Kind(), "rate_limit");
    // atoi gives 0 for text that does not start with a number, so a malformed header fails the
    // lower bound.
    const int wait = std::atoi(limited.Header("Retry-After").c_str());
    EXPECT_GE(wait, 1);
    EXPECT_LE(wait, 60);
    // The other player is still served within the same minute, so the budget is not shared.
    EXPECT_EQ(api.Get("/v1/cloud-save/keys", other.access).status, 200);
    // The limited request saved nothing.
    EXPECT_EQ(Save(api, p, {{"n", 99}}).status, 429);
    EXPECT_EQ(api.Get("/v1/cloud-save/items?keys=n", other.access).body["items"], json::object());
}

TEST(AdCreatives, TheConfiguredFileIsServedAndABrokenOneStopsTheServer) {
    // One folder serves three servers in turn. The inner scopes end each server before the next
    // one starts on the same folder.
    TempDir dir;
    {
        ServerProcess server(dir, PlayersConfig());
        Api api(server.port());
        const Reply none = api.Get("/v1/ads/creatives");
        EXPECT_EQ(none.status, 404);
        EXPECT_EQ(none.Code(), 130);
    }
    const std::string doc =
        R"({"creatives": [{"id": "x", "kinds": ["banner"], "frames": ["ad-strip-0"],)"
        R"( "headline": "Served"}]})";
    WriteFile(dir / "ads.json", doc);
    json config = PlayersConfig();
    config["ads"] = {{"creatives", dir / "ads.json"}};
    {
        ServerProcess server(dir, config);
        Api api(server.port());
        const Reply got = api.Get("/v1/ads/creatives");
        EXPECT_EQ(got.status, 200);
        // The raw body is compared, so the file must be served byte for byte, spacing included,
        // and not parsed and written out again.
        EXPECT_EQ(got.raw, doc);
    }
    WriteFile(dir / "ads.json", R"({"creatives": 3})");
    // The file is valid JSON, but "creatives" is a number instead of a list. The server must
    // refuse to start and exit with status 1.
    ServerProcess broken(dir, config);
    EXPECT_FALSE(broken.running());
    EXPECT_EQ(broken.exitCode(), 1);
}

}  // namespace
}  // namespace kelp::testing
