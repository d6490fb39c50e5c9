// The save clients on both back ends of the player services: values of each kind come back
// as saved, the service's refusals (key and value limits, the request limit) are logged once
// and complete normally with their kind, the caller's own faults fail the operation without
// anything sent, DeleteAll, and saves kept apart per installation. The local store's client
// keeps to a space of its own.
#include <gtest/gtest.h>

#include "engine/store/key_value_store.h"
#include "game/accounts/my_functions.h"
#include "game/accounts/save_client.h"
#include "game/accounts/save_service.h"
#include "tests/game/cloud/cloud_fixture.h"

namespace kelp::testing {
namespace {

using Example = SaveService::ExampleObject;

// Runs each save test twice, once with the player services in this process and once against a
// server over HTTP. A test builds a CloudServer, then a CloudGame on its url, signs in, and starts
// operations through CloudSaveClient. Those operations finish only while frames run, so a result
// is read after Wait has stepped the engine until the operation is done. The tests tell apart
// three endings: success with code 0, success with the code of a refusal by the service, and a
// faulted operation for a mistake of the caller. The last test covers PlayerPrefClient, which
// needs neither a server nor a sign-in.
class CloudSaveBothBackends : public ::testing::TestWithParam<bool> {
  protected:
    // False means the core in this process, true a server process; CloudServer leaves its url
    // empty for false, and CloudGame picks the back end by that.
    bool http() const { return GetParam(); }
    // The server's files and the game's files stay apart; the embedded core keeps its data in
    // dataDir and leaves this one unused.
    TempDir serverDir;
    TempDir dataDir;
};

// Lists the signed-in player's keys. A failed listing returns a marker entry instead of an empty
// list, so that it cannot pass where a test expects no keys.
std::vector<std::string> Keys(CloudGame& g) {
    auto op = g.cloud->ListKeys(g.engine->completions());
    EXPECT_TRUE(g.Wait(op));
    return op.succeeded() ? op.result() : std::vector<std::string>{"(failed)"};
}

TEST_P(CloudSaveBothBackends, ValuesOfEachKindComeBackAsSaved) {
    // Declared before the game, so that it is destroyed after it and the game never outlives the
    // server it talks to.
    CloudServer server(http(), serverDir, {});
    CloudGame g(dataDir.path().string(), server.url);
    ASSERT_TRUE(g.SignIn());
    CloudSaveClient client(*g.engine);
    // The client must take the service CloudGame registered with this engine, or the waits below
    // would run frames for the wrong one.
    ASSERT_EQ(client._client, g.cloud);

    auto saved = client.Save(SaveValues{{"text", SaveValueOf("just a string")},
                                        {"int", SaveValueOf(420)},
                                        {"float", SaveValueOf(2.5f)},
                                        {"bool", SaveValueOf(true)},
                                        {"object", SaveValueOf(Example{"Example", 420})},
                                        {"null", SaveValueOf(nullptr)}});
    ASSERT_TRUE(g.Wait(saved));
    EXPECT_TRUE(saved.succeeded()) << saved.error();
    EXPECT_EQ(saved.code(), 0);

    auto text = client.Load<std::string>("text");
    auto number = client.Load<int>("int");
    // The same stored number is read as an int and as text; the text form is the JSON "420".
    auto numberAsText = client.Load<std::string>("int");
    auto real = client.Load<float>("float");
    auto flag = client.Load<bool>("bool");
    auto object = client.Load<Example>("object");
    auto null = client.Load<nlohmann::json>("null");
    auto missing = client.Load<int>("never");
    // Copies of the typed operations as their common base; waiting on a copy is enough, because
    // the results are then read from the originals.
    for (const AsyncOperation& op : std::vector<AsyncOperation>{text, number, numberAsText, real,
                                                                flag, object, null, missing}) {
        ASSERT_TRUE(g.Wait(op));
        EXPECT_TRUE(op.succeeded()) << op.error();
    }
    EXPECT_EQ(text.result(), "just a string");  // bare, not "\"just a string\""
    EXPECT_EQ(number.result(), 420);
    EXPECT_EQ(numberAsText.result(), "420");
    EXPECT_EQ(real.result(), 2.5f);
    EXPECT_TRUE(flag.result());
    EXPECT_EQ(object.result(), (Example{"Example", 420}));
    EXPECT_TRUE(null.result().is_null());
    // A key that was never saved is no failure here: the load succeeds with the type's default
    // value.
    EXPECT_EQ(missing.result(), 0);

    // Results follow the requested list entry by entry, so a repeated key is answered twice and a
    // missing one leaves an empty string in its place.
    auto some = client.Load<std::string>(std::vector<std::string>{"text", "never", "text"});
    ASSERT_TRUE(g.Wait(some));
    EXPECT_EQ(some.result(), (std::vector<std::string>{"just a string", "", "just a string"}));

    // MyFunctions: the text under a key, and a missing key fails.
    auto direct = MyFunctions::LoadCloudData(*g.engine, "int");
    auto absent = MyFunctions::LoadCloudData(*g.engine, "never");
    ASSERT_TRUE(g.Wait(direct) && g.Wait(absent));
    EXPECT_EQ(direct.result(), "420");
    EXPECT_EQ(absent.code(), kSaveKeyNotFound);
}

TEST_P(CloudSaveBothBackends, RefusalsAreLoggedOnceAndCompleteWithTheirKind) {
    CloudServer server(http(), serverDir, {});
    CloudGame g(dataDir.path().string(), server.url);
    ASSERT_TRUE(g.SignIn());
    CloudSaveClient client(*g.engine);
    struct Case {
        std::string what;
        std::string key;
        std::size_t valueChars;
        CloudSaveErrorKind kind;
    };
    // The limit counts the value as JSON, where a string gains two quotes: 65534 characters make
    // 65536 bytes, exactly 64 KiB, and 65535 make one too many.
    const std::vector<Case> cases = {
        {"key of 255", std::string(255, 'k'), 1, CloudSaveErrorKind::None},
        {"key of 256", std::string(256, 'k'), 1, CloudSaveErrorKind::Validation},
        {"key with a dot", "a.b", 1, CloudSaveErrorKind::Validation},
        {"value at 64 KiB", "big", 65534, CloudSaveErrorKind::None},
        {"value one byte over", "big2", 65535, CloudSaveErrorKind::Validation},
    };
    for (const Case& c : cases) {
        // Taken before the save, so that only the lines this case logs are counted.
        const std::size_t from = log::Captured().size();
        auto op = client.Save(c.key, std::string(c.valueChars, 'x'));
        ASSERT_TRUE(g.Wait(op)) << c.what;
        // A refused save still counts as succeeded; only its code shows that nothing was stored.
        EXPECT_TRUE(op.succeeded()) << c.what << ": " << op.error();
        EXPECT_EQ(CloudSaveKindOf(op.code()), c.kind) << c.what;
        EXPECT_EQ(ErrorsSince(from).size(), c.kind == CloudSaveErrorKind::None ? 0u : 1u) << c.what;
    }
    // Just the two accepted keys exist, which shows that the refused saves left nothing behind.
    EXPECT_EQ(Keys(g), (std::vector<std::string>{"big", std::string(255, 'k')}));

    // A refused load completes with no value and the refusal's kind.
    auto bad = client.Load<int>("a.b");
    ASSERT_TRUE(g.Wait(bad));
    EXPECT_TRUE(bad.succeeded());
    EXPECT_EQ(bad.result(), 0);
    EXPECT_EQ(CloudSaveKindOf(bad.code()), CloudSaveErrorKind::Validation);
}

TEST_P(CloudSaveBothBackends, ARateLimitedSaveIsLoggedAndCompletes) {
    // The limit is given twice because each back end reads its own: the server takes it from its
    // config, the embedded core from the game's options.
    CloudServer server(http(), serverDir, {3});
    CloudGame g(dataDir.path().string(), server.url, {3});
    ASSERT_TRUE(g.SignIn());
    CloudSaveClient client(*g.engine);
    // Three saves use up the whole allowance; all three must pass, so signing in may not count
    // against it.
    for (int i = 0; i < 3; ++i) {
        auto op = client.Save("n", i);
        ASSERT_TRUE(g.Wait(op));
        EXPECT_EQ(op.code(), 0) << i;
    }
    const std::size_t from = log::Captured().size();
    auto limited = client.Save("n", 99);
    ASSERT_TRUE(g.Wait(limited));
    EXPECT_TRUE(limited.succeeded());
    EXPECT_EQ(CloudSaveKindOf(limited.code()), CloudSaveErrorKind::RateLimit);
    const auto errors = ErrorsSince(from);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("rate_limit"), std::string::npos) << errors[0];
}

TEST_P(CloudSaveBothBackends, TheCallersOwnFaultsFailAndSendNothing) {
    CloudServer server(http(), serverDir, {});
    CloudGame g(dataDir.path().string(), server.url);
    ASSERT_TRUE(g.SignIn());
    CloudSaveClient client(*g.engine);
    // The repeated key fails the save as a whole: "two" is not stored either, as the empty key
    // list below shows.
    auto twice = client.Save(SaveValues{{"one", 1}, {"two", 2}, {"one", 3}});
    // The bytes ff and fe never occur in UTF-8, so this string cannot be written as JSON.
    auto notUtf8 = client.Save("bad", std::string("\xff\xfe"));
    ASSERT_TRUE(g.Wait(twice) && g.Wait(notUtf8));
    EXPECT_EQ(twice.code(), kSaveRepeatedKey);
    EXPECT_TRUE(twice.faulted());
    EXPECT_EQ(notUtf8.code(), kSaveUnserialisable);
    EXPECT_EQ(Keys(g), std::vector<std::string>{});

    // The save itself is fine; the fault lies in asking for the text as an int. Unlike a missing
    // key, a value of another type fails the load instead of giving 0.
    auto text = client.Save("text", "not a number");
    ASSERT_TRUE(g.Wait(text));
    auto asInt = client.Load<int>("text");
    auto asInts = client.Load<int>(std::vector<std::string>{"text"});
    ASSERT_TRUE(g.Wait(asInt) && g.Wait(asInts));
    EXPECT_EQ(asInt.code(), kSaveNotOfType);
    EXPECT_EQ(asInts.code(), kSaveNotOfType);
}

TEST_P(CloudSaveBothBackends, DeleteAllAndOtherInstallationsKeysUnseen) {
    CloudServer server(http(), serverDir, {});
    CloudGame g(dataDir.path().string(), server.url);
    ASSERT_TRUE(g.SignIn());
    CloudSaveClient client(*g.engine);
    // Deleting when nothing is stored must succeed as well.
    auto empty = client.DeleteAll();
    ASSERT_TRUE(g.Wait(empty));
    EXPECT_TRUE(empty.succeeded());
    auto saved = client.Save(SaveValues{{"one", SaveValueOf(Example{"More", 69})},
                                        {"two", SaveValueOf("string data")},
                                        {"three", SaveValueOf("Another set")}});
    ASSERT_TRUE(g.Wait(saved));

    // Another installation (its own data directory) is another player.
    TempDir otherDir;
    // Over HTTP both games share one server and are told apart by player; embedded, each has a
    // core over its own directory.
    CloudGame other(otherDir.path().string(), server.url);
    ASSERT_TRUE(other.SignIn());
    EXPECT_NE(other.auth->PlayerId(), g.auth->PlayerId());
    CloudSaveClient otherClient(*other.engine);
    auto seen = otherClient.Load<std::string>(std::vector<std::string>{"two", "three"});
    ASSERT_TRUE(other.Wait(seen));
    EXPECT_EQ(seen.result(), (std::vector<std::string>{"", ""}));
    // Must remove nothing but the other player's keys; the load through the first client below
    // would come back empty otherwise.
    auto wipe = otherClient.DeleteAll();
    ASSERT_TRUE(other.Wait(wipe));

    auto loaded = client.Load<std::string>(std::vector<std::string>{"two", "three", "four"});
    ASSERT_TRUE(g.Wait(loaded));
    EXPECT_EQ(loaded.result(), (std::vector<std::string>{"string data", "Another set", ""}));
    auto all = client.DeleteAll();
    ASSERT_TRUE(g.Wait(all));
    EXPECT_TRUE(all.succeeded());
    EXPECT_EQ(Keys(g), std::vector<std::string>{});
}

TEST_P(CloudSaveBothBackends, TheExampleRoutinesRunToTheirEnd) {
    CloudServer server(http(), serverDir, {});
    CloudGame g(dataDir.path().string(), server.url);
    ASSERT_TRUE(g.SignIn());
    GameObject* owner = g.engine->CreateObject("Owner");
    struct Owner : Component {};
    Component* c = owner->AddComponent<Owner>();
    // Covers both routines, so an error logged by either one fails the test.
    const std::size_t from = log::Captured().size();
    c->StartRoutine(SaveService::TestSaveData(*g.engine));
    // A routine is over when its component has none left running; no operation is returned to wait
    // on.
    ASSERT_TRUE(g.RunUntil([&] { return g.engine->routines().RunningCount(c) == 0; }));
    // Read before SimpleExample starts, since that routine ends by deleting every key.
    auto bucks = MyFunctions::LoadCloudData(*g.engine, "KELPBucks");
    ASSERT_TRUE(g.Wait(bucks));
    EXPECT_EQ(bucks.result(), "100");
    c->StartRoutine(SaveService::SimpleExample(*g.engine));
    ASSERT_TRUE(g.RunUntil([&] { return g.engine->routines().RunningCount(c) == 0; }));
    EXPECT_EQ(ErrorsSince(from), std::vector<std::string>{});
    EXPECT_EQ(Keys(g), std::vector<std::string>{}) << "SimpleExample ends by deleting all";
}

// Names the runs "embedded" and "http" in the test output instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Backends, CloudSaveBothBackends, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "http" : "embedded"; });

TEST(PlayerPrefClient, KeepsItsValuesInASpaceOfItsOwn) {
    TempDir dataDir;
    CloudGame g(dataDir.path().string(), "");
    PlayerPrefClient prefs(*g.engine);
    KeyValueStore& store = LocalStore(*g.engine);
    // The same name is used below through the client, so a client writing to the plain key would
    // overwrite this 55.
    store.SetInt("KELPBucks", 55);
    store.SetInt("Coins", 7);

    auto text = prefs.Save("KELPBucks", "just a string");
    auto number = prefs.Save("n", 100);
    // No frame has run yet, so the saves must have finished inside the calls.
    EXPECT_TRUE(text.succeeded() && number.succeeded()) << "stored at once";
    EXPECT_EQ(store.GetString(PlayerPrefClient::StoreKey("KELPBucks")), "just a string");
    // Numbers are kept as text too, so the int 100 is read back as a string.
    EXPECT_EQ(store.GetString(PlayerPrefClient::StoreKey("n")), "100");
    EXPECT_EQ(store.GetInt("KELPBucks"), 55) << "the game's own key is untouched";

    auto asText = prefs.Load<std::string>("KELPBucks");
    auto asInt = prefs.Load<int>("n");
    auto missing = prefs.Load<int>("never");
    auto several = prefs.Load<int>(std::vector<std::string>{"n", "never"});
    ASSERT_TRUE(g.Wait(asText) && g.Wait(asInt) && g.Wait(missing) && g.Wait(several));
    EXPECT_EQ(asText.result(), "just a string");
    EXPECT_EQ(asInt.result(), 100);
    EXPECT_EQ(missing.result(), 0);
    EXPECT_EQ(several.result(), (std::vector<int>{100, 0}));

    // Clears the client's own keys only; both plain keys keep their values.
    auto gone = prefs.DeleteAll();
    EXPECT_TRUE(gone.succeeded());
    EXPECT_FALSE(store.HasKey(PlayerPrefClient::StoreKey("n")));
    EXPECT_EQ(store.GetInt("KELPBucks"), 55);
    EXPECT_EQ(store.GetInt("Coins"), 7);
}

}  // namespace
}  // namespace kelp::testing
