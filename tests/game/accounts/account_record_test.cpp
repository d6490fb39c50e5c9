// The progress record: what a save carries, what a load stores (and what it refuses), and the
// saves' order, numbering and pending mark when the line to the service is cut or slow.
#include <gtest/gtest.h>

#include "game/accounts/record_codec.h"
#include "game/accounts/record_save_queue.h"
#include "platform/backend/http_backend.h"
#include "tests/game/accounts/account_fixture.h"

namespace kelp::testing {
namespace {

// A record the decoder accepts whole, from which the other cases are made by changing one item.
// The values from coins to points run from 5 to 9 without a repeat, so two of them stored under
// each other's keys would be noticed. It holds the fourteen items a save carries plus "username",
// which a load has to pass over.
std::vector<RecordItem> GoodRecord() {
    return {{"coins", 5},
            {"kelpbucks", 6},
            {"skillshots", 7},
            {"lives", 8},
            {"points", 9},
            {"worldUnlocked1", 3},
            {"worldUnlocked2", 1},
            {"worldUnlocked3", 0},
            {"chosenCharID", 2},
            {"chosenWeaponID", 3},
            {"chosenSkillID", 4},
            {"unlockedItems", std::string(30, '1')},
            {"rewardAdsClaimed", std::string("2026-03-01T14:05:09.1234567+01:00")},
            {"dateAccCreated", std::string("2026-01-01T00:00:00.0000000+00:00")},
            {"username", std::string("Someone")}};
}

// Returns a copy of the record with one item replaced or, given nullopt, taken out. The argument
// is taken by value, so calls can be nested and the caller's record stays as it was. A replaced
// item moves to the end, which also means the decoder cannot depend on the items' order.
std::vector<RecordItem> With(std::vector<RecordItem> items, const std::string& key,
                             std::optional<RecordValue> value) {
    // The old entry goes first, so the key occurs once at most and the new value cannot be hidden
    // behind the old one.
    std::erase_if(items, [&](const RecordItem& i) { return i.first == key; });
    if (value) items.emplace_back(key, *value);
    return items;
}

// Finds the write planned for a store key, or returns null when the load would leave that key
// alone. The pointer leads into d.writes and is good only until d is decoded into again.
const StoreChange* Written(const DecodedRecord& d, const std::string& key) {
    for (const StoreChange& w : d.writes)
        if (w.key == key) return &w;
    return nullptr;
}

// The unchanged record is decoded first, to check the mapping from record names to store keys, and
// then variations of it that are unusual but still accepted. DecodeRecord fills a list of writes,
// which the checks read without applying it to a store.
TEST(RecordCodec, ALoadStoresEveryItemAndDecodesTheUnlockedItems) {
    Engine engine;
    const GlobalValue& v = GlobalValue::Of(engine);
    DecodedRecord d;
    std::string problem;
    ASSERT_TRUE(DecodeRecord(GoodRecord(), v, d, problem)) << problem;
    // Takes the store's key, not the record's: "skillshots" arrives as Bullets, and "kelpbucks" as
    // KELPBucks. The result of Written is dereferenced unchecked, so this is only for keys the
    // record is sure to write.
    auto intOf = [&](const std::string& key) { return std::get<int32_t>(Written(d, key)->value); };
    EXPECT_EQ(intOf("Coins"), 5);
    EXPECT_EQ(intOf("KELPBucks"), 6);
    EXPECT_EQ(intOf("Bullets"), 7);
    EXPECT_EQ(intOf("WorldUnlocked1"), 3);
    EXPECT_EQ(intOf("choosenSkillID"), 4);
    EXPECT_EQ(intOf("Skill1"), 1) << "thirty 1s set all thirty flags";
    EXPECT_EQ(intOf("Character10"), 1);
    EXPECT_EQ(std::get<std::string>(Written(d, "StartRewAdsTimer")->value),
              "2026-03-01T14:05:09.1234567+01:00");
    EXPECT_EQ(Written(d, "Player_Username"), nullptr) << "username is never read back";

    struct Case {
        const char* what;
        std::vector<RecordItem> items;
        std::function<void(const DecodedRecord&)> check;
    };
    const Case cases[] = {
        {"rewardAdsClaimed 0 removes the timer",
         With(GoodRecord(), "rewardAdsClaimed", std::string("0")),
         [](const DecodedRecord& r) {
             // A write holding monostate removes the key. That is not the same as no write at all,
             // for which Written returns null and the old timer would stay.
             EXPECT_TRUE(
                 std::holds_alternative<std::monostate>(Written(r, "StartRewAdsTimer")->value));
         }},
        {"world 1 always opens", With(GoodRecord(), "worldUnlocked1", 0),
         [](const DecodedRecord& r) {
             // The record says 0, but the first world is never stored as closed, so the value is
             // raised to 1.
             EXPECT_EQ(std::get<int32_t>(Written(r, "WorldUnlocked1")->value), 1);
         }},
        {"a shorter string leaves the rest",
         With(GoodRecord(), "unlockedItems", std::string("0101")),
         [](const DecodedRecord& r) {
             // Position 0 is Character1, so "0101" gives 0, 1, 0, 1 for characters 1 to 4. From
             // Character5 on there is no write, and the store keeps what it had.
             EXPECT_EQ(std::get<int32_t>(Written(r, "Character2")->value), 1);
             EXPECT_EQ(std::get<int32_t>(Written(r, "Character1")->value), 0);
             EXPECT_EQ(Written(r, "Character5"), nullptr);
         }},
        {"past 29 is ignored", With(GoodRecord(), "unlockedItems", std::string(40, '1')),
         [](const DecodedRecord& r) {
             // Skill10 is position 29, the last one with a key. The ten further 1s of this
             // 40-character string are dropped without making the record bad.
             EXPECT_EQ(std::get<int32_t>(Written(r, "Skill10")->value), 1);
             EXPECT_EQ(Written(r, "Skill11"), nullptr);
         }},
        {"an integer as its text", With(GoodRecord(), "coins", std::string("42")),
         [](const DecodedRecord& r) {
             EXPECT_EQ(std::get<int32_t>(Written(r, "Coins")->value), 42);
         }},
        {"no creation date", With(GoodRecord(), "dateAccCreated", std::string("")),
         [](const DecodedRecord& r) {
             // An empty creation date is stored as it is, while text that is neither empty nor a
             // date is refused, as the next test shows.
             EXPECT_EQ(std::get<std::string>(Written(r, "date_account_created")->value), "");
         }},
    };
    for (const Case& c : cases) {
        // The same d serves all the cases, so DecodeRecord has to start it afresh. The case of the
        // shorter string depends on this: the decode before it wrote Character5, and that write
        // must be gone.
        ASSERT_TRUE(DecodeRecord(c.items, v, d, problem)) << c.what << ": " << problem;
        c.check(d);
    }
}

// A load is all or nothing. Each row spoils a single item of a good record, and the decoder must
// then return false, name a problem and leave no writes, so that no caller can store half a
// record.
TEST(RecordCodec, ARecordWithAnyBadItemIsRefusedWhole) {
    Engine engine;
    const GlobalValue& v = GlobalValue::Of(engine);
    // Some rows mark the edge of what is accepted. The text "42" passes as a number, but
    // 3000000000 is above the 32-bit limit of 2147483647. The conversion goes one way only: the
    // number 101 is not taken for the text "101". IDs start at 1 and skills end at 10, so 0 and 11
    // are both out of range.
    const std::pair<const char*, std::vector<RecordItem>> refused[] = {
        {"missing lives", With(GoodRecord(), "lives", std::nullopt)},
        {"missing unlockedItems", With(GoodRecord(), "unlockedItems", std::nullopt)},
        {"coins not a number", With(GoodRecord(), "coins", std::string("lots"))},
        {"coins past 32 bits", With(GoodRecord(), "coins", std::string("3000000000"))},
        {"character 0", With(GoodRecord(), "chosenCharID", 0)},
        {"skill 11", With(GoodRecord(), "chosenSkillID", 11)},
        {"negative world", With(GoodRecord(), "worldUnlocked2", -1)},
        {"a letter among the items", With(GoodRecord(), "unlockedItems", std::string("10x"))},
        {"items as a number", With(GoodRecord(), "unlockedItems", 101)},
        {"claim not a date", With(GoodRecord(), "rewardAdsClaimed", std::string("yesterday"))},
        {"creation not a date", With(GoodRecord(), "dateAccCreated", std::string("x"))},
    };
    for (const auto& [what, items] : refused) {
        // A fresh result for each row, so an empty list of writes cannot be owed to an earlier
        // decode, nor a problem text left over from one.
        DecodedRecord d;
        std::string problem;
        EXPECT_FALSE(DecodeRecord(items, v, d, problem)) << what;
        EXPECT_TRUE(d.writes.empty()) << what;
        EXPECT_FALSE(problem.empty()) << what;
    }
}

// Goes the other way, from store to record. The items are checked by position, so this test also
// fixes their order, from coins at 0 to dateAccCreated at 13.
TEST(RecordCodec, ASaveCarriesTheStoreAsItIsWithDefaultsForMissingKeys) {
    Engine engine;
    KeyValueStore& s = LocalStore(engine);
    const GlobalValue& v = GlobalValue::Of(engine);
    // Character1 is position 0 and Weapon10 is position 10 + 9 = 19, which gives the two 1s in the
    // string expected below. Character3 holds 2 and so stays 0 at position 2.
    s.SetInt("Character1", 1);
    s.SetInt("Character3", 2);  // not owned: only exactly 1 is
    s.SetInt("Weapon10", 1);
    auto items = RecordItemsFromStore(s, v);
    // Fourteen items, without a username. It is an ASSERT because the lines below index the list
    // up to 13.
    ASSERT_EQ(items.size(), 14u);
    EXPECT_EQ(items[0].first, "coins");
    EXPECT_EQ(std::get<int32_t>(items[0].second), 0) << "a missing key saves 0";
    EXPECT_EQ(std::get<int32_t>(items[8].second), 0) << "chosenCharID of a fresh store";
    EXPECT_EQ(std::get<std::string>(items[11].second), "100000000000000000010000000000");
    // A missing timer is saved as "0" and a missing date as an empty string. Those are the values
    // a load accepts as no timer and no date, so the absence survives a save and a load.
    EXPECT_EQ(std::get<std::string>(items[12].second), "0");
    EXPECT_EQ(std::get<std::string>(items[13].second), "");
    s.SetString(GlobalValue::StartRewardAdsTimer, "2026-03-01T14:05:09.1234567+01:00");
    s.SetString(GlobalValue::DateAccountCreated, "2026-01-01T00:00:00.0000000+00:00");
    items = RecordItemsFromStore(s, v);
    EXPECT_EQ(std::get<std::string>(items[12].second), "2026-03-01T14:05:09.1234567+01:00");
    EXPECT_EQ(std::get<std::string>(items[13].second), "2026-01-01T00:00:00.0000000+00:00");
}

// A second device of the same player, straight on the service.
struct OtherDevice {
    // Signs in with the fixed password "password1", so the account must have been made with it.
    // Tests pass in g.core rather than g.flaky, which keeps this device working while the game is
    // offline and its saves out of the puts counter. The backend is held by reference and has to
    // outlive this object.
    explicit OtherDevice(AccountBackend& b, const std::string& email) : backend(b) {
        auto r = b.SignIn(email, "password1");
        EXPECT_TRUE(std::holds_alternative<SessionTokens>(r));
        if (auto* t = std::get_if<SessionTokens>(&r)) tokens = *t;
    }
    // Asks the service again on each call, so the result shows the record as it is now. A failed
    // read is reported and gives a default snapshot, which lets the caller go on.
    RecordSnapshot Record() {
        auto r = backend.GetRecord(tokens.accessToken, tokens.user.uid);
        EXPECT_TRUE(std::holds_alternative<RecordSnapshot>(r));
        return std::holds_alternative<RecordSnapshot>(r) ? std::get<RecordSnapshot>(r)
                                                         : RecordSnapshot{};
    }
    std::optional<RecordValue> Item(const std::string& key) {
        // Record() returns a temporary; binding the loop to its member keeps the whole snapshot
        // alive until the loop ends. The value found is copied out before that.
        for (const auto& [k, v] : Record().items)
            if (k == key) return v;
        return std::nullopt;
    }
    // Writes to the service directly, past the game's codec and save queue. That is how a test can
    // put in values a load must refuse, such as character 0.
    void Save(std::vector<RecordItem> items) {
        auto r = backend.PutRecord(tokens.accessToken, tokens.user.uid, {std::move(items), 0, {}});
        EXPECT_TRUE(std::holds_alternative<RecordSaveOutcome>(r));
    }
    AccountBackend& backend;
    SessionTokens tokens;
};

// Two loads of one player's record: a good one that replaces the local values, then a bad one that
// must leave the store exactly as the first load and the test left it.
TEST(ProgressRecord, ASignInLoadsTheRecordAndARefusedRecordChangesNothing) {
    TempDataDir dir;
    AccountGame g(dir.str());
    ASSERT_TRUE(g.RegisterAs("load@example.com", "password1", "Loader"));
    OtherDevice other(*g.core, "load@example.com");
    other.Save(With(With(GoodRecord(), "username", std::nullopt), "coins", 1234));

    // Differs from the record's 1234, so the value read after the sign-in can only have come from
    // the load.
    g.store().SetInt(GlobalValue::Coins, 1);
    ASSERT_TRUE(g.SignInAs("load@example.com", "password1"));
    EXPECT_EQ(g.objects.warningLogin->text, "");
    EXPECT_EQ(g.store().GetInt(GlobalValue::Coins, -1), 1234);
    EXPECT_EQ(g.store().GetInt("Skill1", -1), 1);
    EXPECT_EQ(g.store().GetString(GlobalValue::Username), "Loader");
    EXPECT_EQ(g.objects.userName->text, "Loader");
    EXPECT_TRUE(g.objects.userData->activeSelf());
    EXPECT_EQ(g.objects.confirmLogin->text, "");

    // Another device writes a character that does not exist: the next load refuses the whole
    // record, logs why, and still ends signed in on the user-data screen.
    other.Save({{"chosenCharID", 0}, {"coins", 99}});
    // Neither the 1234 of the first load nor the 99 now in the record, so this value shows that
    // coins were not stored, although that item is good by itself.
    g.store().SetInt(GlobalValue::Coins, 55);
    g.objects.auth->SignOutButton();
    log::ClearCaptured();
    ASSERT_TRUE(g.SignInAs("load@example.com", "password1"));
    EXPECT_EQ(g.store().GetInt(GlobalValue::Coins, -1), 55) << "nothing stored";
    // Still the 2 of the first load, not the 0 the other device wrote.
    EXPECT_EQ(g.store().GetInt(GlobalValue::ChoosenCharacterID, -1), 2);
    bool logged = false;
    for (const auto& l : log::Captured())
        logged = logged || (l.level == log::Level::Error &&
                            l.text.find("\"chosenCharID\" is out of range") != std::string::npos);
    EXPECT_TRUE(logged);
    EXPECT_TRUE(g.objects.userData->activeSelf());
}

// The account is made at the service directly, because a registration through the form would also
// leave a record. A sign-in must cope with the missing record by giving the defaults, here 0 coins
// in place of 300, and must not create one on its own.
TEST(ProgressRecord, AUserWithoutARecordGetsTheDefaultsAndNoRecordUntilASave) {
    TempDataDir dir;
    AccountGame g(dir.str());
    auto made = g.core->Register("fresh@example.com", "password1");
    ASSERT_TRUE(std::holds_alternative<SessionTokens>(made));
    g.store().SetInt(GlobalValue::Coins, 300);
    ASSERT_TRUE(g.SignInAs("fresh@example.com", "password1"));
    EXPECT_EQ(g.store().GetInt(GlobalValue::Coins, -1), 0);
    EXPECT_EQ(g.store().GetInt(GlobalValue::Key(GlobalValue::WorldUnlocked, 1), -1), 1);
    OtherDevice other(*g.core, "fresh@example.com");
    EXPECT_FALSE(other.Record().exists);
    g.objects.auth->SaveDataButton();
    ASSERT_TRUE(g.Settle());
    EXPECT_TRUE(other.Record().exists);
}

// Shows that at most one save is under way and at most one waits behind it, and that the last
// values still arrive.
TEST(ProgressRecord, SavesGoOneAtATimeAndAWaitingSaveGivesWayToANewerOne) {
    TempDataDir dir;
    AccountGame g(dir.str());
    ASSERT_TRUE(g.RegisterAs("order@example.com", "password1", "Orderly"));
    ASSERT_TRUE(g.SignInAs("order@example.com", "password1"));
    // Only the difference counts, since the fixture's own steps may have sent saves already.
    const int before = g.flaky->puts;
    // No frame runs between the presses. The save with 1 coin goes out, and those with 2, 3 and 4
    // each wait until a newer one replaces them. The save with 5 is the one left to follow, which
    // makes two puts for five presses.
    for (int coins = 1; coins <= 5; ++coins) {
        g.store().SetInt(GlobalValue::Coins, coins);
        g.objects.auth->SaveDataButton();  // each carries the values of its call
    }
    ASSERT_TRUE(g.Settle());
    EXPECT_EQ(g.flaky->puts - before, 2) << "the first, then the newest of those that waited";
    OtherDevice other(*g.core, "order@example.com");
    EXPECT_EQ(std::get<int32_t>(*other.Item("coins")), 5);

    // Nobody signed in at the service: nothing is sent and nothing is owed.
    g.objects.auth->SignOutButton();
    g.store().SetInt(GlobalValue::Coins, 6);
    g.objects.auth->SaveDataButton();
    ASSERT_TRUE(g.Settle());
    // The mark means that a save is owed to the service. With nobody signed in there is no player
    // to owe it to, so the press must not leave one.
    EXPECT_FALSE(RecordSaveQueue::Pending(g.store()).has_value());
    EXPECT_EQ(std::get<int32_t>(*other.Item("coins")), 5);
}

// The older save, with 100 coins, is held back on its way, the newer one with 200 arrives, and
// then the older one lands. The service must keep 200, so the order of arrival cannot be what
// decides.
TEST(ProgressRecord, ADelayedOlderSaveNeverOverwritesANewerOne) {
    TempDataDir dir;
    AccountGame g(dir.str());
    ASSERT_TRUE(g.RegisterAs("late@example.com", "password1", "Late"));
    ASSERT_TRUE(g.SignInAs("late@example.com", "password1"));
    g.flaky->loseNextSave = true;  // the client gives up on it; it lands later
    g.store().SetInt(GlobalValue::Coins, 100);
    g.objects.auth->SaveDataButton();
    ASSERT_TRUE(g.Settle());
    EXPECT_TRUE(RecordSaveQueue::Pending(g.store()).has_value()) << "it did not arrive";
    g.store().SetInt(GlobalValue::Coins, 200);
    g.objects.auth->SaveDataButton();
    ASSERT_TRUE(g.Settle());
    EXPECT_FALSE(RecordSaveQueue::Pending(g.store()).has_value()) << "the newer one said it all";
    g.flaky->release = true;
    // The record may be read only after the late save has reached the service. Before that it
    // would show 200 even if the older save were about to overwrite it.
    ASSERT_TRUE(g.RunUntil([&] { return g.flaky->lateSaveDone.load(); }));
    OtherDevice other(*g.core, "late@example.com");
    EXPECT_EQ(std::get<int32_t>(*other.Item("coins")), 200);
}

// A save that could not be sent leaves a pending mark in the local store. The next sign-in that
// succeeds has to deliver that progress instead of loading the older record over it.
TEST(ProgressRecord, AnOfflineSaveArrivesAtTheNextSignIn) {
    TempDataDir dir;
    AccountGame g(dir.str());
    ASSERT_TRUE(g.RegisterAs("away@example.com", "password1", "Away"));
    ASSERT_TRUE(g.SignInAs("away@example.com", "password1"));
    g.flaky->offline = true;
    g.store().SetInt(GlobalValue::Coins, 777);
    g.store().SetInt(GlobalValue::Key(GlobalValue::WorldUnlocked, 1), 4);
    g.objects.auth->SaveDataButton();
    ASSERT_TRUE(g.Settle());
    auto mark = RecordSaveQueue::Pending(g.store());
    ASSERT_TRUE(mark.has_value());
    // The mark names its player, so the progress owed can be matched to the account that signs in
    // later.
    EXPECT_EQ(mark->uid, g.objects.auth->User->uid);

    // Still offline: the sign-in fails and the local progress stays.
    g.objects.auth->SignOutButton();
    // SignInAs reports that the attempt came to an end, not that it succeeded; the warning text
    // tells which it was.
    ASSERT_TRUE(g.SignInAs("away@example.com", "password1"));
    EXPECT_EQ(g.objects.warningLogin->text, "Login Failed!");
    EXPECT_EQ(g.store().GetInt(GlobalValue::Coins, -1), 777);

    g.flaky->offline = false;
    ASSERT_TRUE(g.SignInAs("away@example.com", "password1"));
    EXPECT_EQ(g.objects.warningLogin->text, "");
    EXPECT_FALSE(RecordSaveQueue::Pending(g.store()).has_value());
    EXPECT_EQ(g.store().GetInt(GlobalValue::Coins, -1), 777) << "the local progress was kept";
    OtherDevice other(*g.core, "away@example.com");
    EXPECT_EQ(std::get<int32_t>(*other.Item("coins")), 777);
    EXPECT_EQ(std::get<int32_t>(*other.Item("worldUnlocked1")), 4);
}

// Starts like the offline save above, but here another device changes the record before the player
// returns. The local values then no longer follow from the record: it wins, and the local ones are
// kept only among its versions.
TEST(ProgressRecord, AChangedRecordWinsAndKeepsTheLocalValuesAsVersions) {
    TempDataDir dir;
    AccountGame g(dir.str());
    ASSERT_TRUE(g.RegisterAs("both@example.com", "password1", "Both"));
    ASSERT_TRUE(g.SignInAs("both@example.com", "password1"));
    g.flaky->offline = true;
    g.store().SetInt(GlobalValue::Coins, 111);
    g.objects.auth->SaveDataButton();
    ASSERT_TRUE(g.Settle());
    // Without a pending mark the next sign-in would be an ordinary load, and 999 would win without
    // any conflict being tested.
    ASSERT_TRUE(RecordSaveQueue::Pending(g.store()).has_value());

    OtherDevice other(*g.core, "both@example.com");
    other.Save({{"coins", 999}});  // the record moves on meanwhile

    g.flaky->offline = false;
    g.objects.auth->SignOutButton();
    log::ClearCaptured();
    ASSERT_TRUE(g.SignInAs("both@example.com", "password1"));
    // The mark must go although the local values lost, or a later sign-in would take them for
    // progress still owed.
    EXPECT_FALSE(RecordSaveQueue::Pending(g.store()).has_value());
    EXPECT_EQ(g.store().GetInt(GlobalValue::Coins, -1), 999) << "the record wins";
    EXPECT_EQ(std::get<int32_t>(*other.Item("coins")), 999);
    // The refused local value is among the item's earlier versions.
    auto signedIn = g.core->SignIn("both@example.com", "password1");
    ASSERT_TRUE(std::holds_alternative<SessionTokens>(signedIn));
    EXPECT_TRUE(g.core
                    ->Versions(std::get<SessionTokens>(signedIn).accessToken,
                               std::get<SessionTokens>(signedIn).user.uid, "coins")
                    .find("111") != std::string::npos);
}

}  // namespace
}  // namespace kelp::testing
