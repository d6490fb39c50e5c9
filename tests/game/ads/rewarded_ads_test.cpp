// The claim button: the cooldown from the stored claim time, the reward of a finished video,
// and what a claim time loaded from the account does.
#include <gtest/gtest.h>

#include "game/flow/global_value.h"
#include "tests/game/ads/ads_fixture.h"

namespace kelp::testing {
namespace {

// Checks the claim button's 300-second cooldown, its rewards and its link to the account object.
// Tests put a claim time in the store, written by this helper as the scripted clock's time less
// some seconds, then build the button and run a frame so that it reads the key. That clock stands
// still unless moved, so countdowns advance only with engine frames. Rewards are tested by calling
// OnShowComplete directly, and once through the whole ad service.
std::string Ago(SetClock& clock, double seconds) {
    LocalDateTime t = clock.now;
    t.ticks -= static_cast<int64_t>(seconds * kTicksPerSecond);
    return FormatIso8601(t);
}

// A claim 120 seconds ago leaves 180, and the first frame already takes it just below, so the
// label reads 02m:59s. At exactly 300 seconds the claim is open. A time in the future is cut to
// one full cooldown, which keeps a wrong clock from locking the button for an hour.
TEST(RewardedAdsButton, TheCooldownComesFromTheStoredClaimTime) {
    const struct {
        const char* name;
        double ago;  // seconds before now; NAN: the text below
        const char* text;
        const char* label;
        bool interactable;
    } cases[] = {
        {"no claim", NAN, nullptr, "Claim Now!", true},
        {"zero", NAN, "0", "Claim Now!", true},
        {"unreadable", NAN, "yesterday", "Claim Now!", true},
        {"120 s ago", 120, nullptr, "02m:59s", false},
        {"300 s ago", 300, nullptr, "Claim Now!", true},
        {"an hour ahead", -3600, nullptr, "04m:59s", false},  // never longer than a cooldown
    };
    for (const auto& c : cases) {
        // A new game also clears the captured log, so each case counts only its own warnings.
        AdsGame g;
        if (c.text)
            g.store().SetString(GlobalValue::StartRewardAdsTimer, c.text);
        else if (!std::isnan(c.ago))
            g.store().SetString(GlobalValue::StartRewardAdsTimer, Ago(g.clock, c.ago));
        auto claim = g.MakeClaimButton();
        g.Frames(1);
        EXPECT_EQ(claim.button->Label(), c.label) << c.name;
        EXPECT_EQ(claim.ui->interactable, c.interactable) << c.name;
        EXPECT_FALSE(claim.popup->activeSelf()) << c.name;
        const bool warned = g.Logged("The last claim time");
        // The two cases with a text, "0" and "yesterday", must warn; a missing key is normal and
        // must not.
        EXPECT_EQ(warned, c.text != nullptr) << c.name;
        // More frames give a warning repeated on each update the chance to show up in the count.
        g.Frames(3);
        int warnings = 0;
        for (const auto& l : log::Captured())
            warnings += l.text.rfind("The last claim time", 0) == 0;
        EXPECT_LE(warnings, 1) << c.name;  // once, not every frame
    }
}

// A claim 298 seconds ago leaves 2 seconds. After one frame about 1.98 remain, shown as 00m:01s,
// and 121 more frames pass the end. With a time scale of 0 the countdown must use unscaled time.
TEST(RewardedAdsButton, CountsDownOnRealTimeToClaimNow) {
    AdsGame g;
    g.store().SetString(GlobalValue::StartRewardAdsTimer, Ago(g.clock, 298));
    auto claim = g.MakeClaimButton();
    g.engine->time().timeScale = 0;  // a paused game: the claim's clock runs on
    g.Frames(1);
    EXPECT_EQ(claim.button->Label(), "00m:01s");
    g.Frames(121);  // two seconds and a frame
    EXPECT_EQ(claim.button->Label(), "Claim Now!");
    EXPECT_TRUE(claim.ui->interactable);
    EXPECT_EQ(g.Count("Rewarded Ads is ready!"), 1);
}

// Fractions are dropped, so 61.5 gives 01m:01s and 0.5 gives 00m:00s; the claim text appears only
// at 0 or below. Minutes do not roll over into hours: 6000 seconds is 100m:00s.
TEST(RewardedAdsButton, ShowTimer) {
    AdsGame g;
    auto claim = g.MakeClaimButton();
    const struct {
        float t;
        const char* text;
    } cases[] = {{300, "05m:00s"},  {61.5f, "01m:01s"}, {0.5f, "00m:00s"},
                 {0, "Claim Now!"}, {-2, "Claim Now!"}, {6000, "100m:00s"}};
    for (const auto& c : cases) EXPECT_EQ(claim.button->ShowTimer(c.t), c.text) << c.t;
}

// Runs all 12 combinations of unit, completion and cooldown. A completed video of the button's own
// unit opens the popup even during a cooldown, but coins, the save and a new claim time come only
// outside one.
TEST(RewardedAdsButton, OnlyACompletedVideoOfItsOwnUnitOutOfCooldownRewards) {
    for (bool own : {true, false})
        for (AdCompletion completion :
             {AdCompletion::Completed, AdCompletion::Skipped, AdCompletion::Unknown})
            for (bool cooling : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << "own " << own << " completion " << AdCompletionName(completion)
                             << " cooling " << cooling);
                AdsGame g;
                if (cooling)
                    g.store().SetString(GlobalValue::StartRewardAdsTimer, Ago(g.clock, 10));
                auto claim = g.MakeClaimButton();
                g.Frames(1);
                const int coins = GlobalValue::Of(*g.engine).SavedCoins();
                const int shots = GlobalValue::Of(*g.engine).SavedSkillShots();
                // The fallback "none" lets a key that was missing before compare equal to one
                // still missing afterwards.
                const std::string stored =
                    g.store().GetString(GlobalValue::StartRewardAdsTimer, "none");
                claim.button->OnShowComplete(own ? "Rewarded_Android" : "Interstitial_Android",
                                             completion);
                const bool seen = own && completion == AdCompletion::Completed;
                const bool granted = seen && !cooling;
                EXPECT_EQ(claim.popup->activeSelf(), seen);
                EXPECT_EQ(GlobalValue::Of(*g.engine).SavedCoins() > coins, granted);
                EXPECT_EQ(g.account->saves, granted ? 1 : 0);
                if (granted) {
                    const int got = GlobalValue::Of(*g.engine).SavedCoins() - coins;
                    const int ammo = GlobalValue::Of(*g.engine).SavedSkillShots() - shots;
                    EXPECT_GE(got, 5);
                    // The maximum of 20 is exclusive, so a claim gives 5 to 19 coins.
                    EXPECT_LT(got, 20);
                    std::string desc = "+" + std::to_string(got) + " Coins!";
                    // The skill shots may come to 0, and the popup then leaves out their line.
                    if (ammo > 0) desc += "\n+" + std::to_string(ammo) + " Skill shots!";
                    EXPECT_EQ(claim.desc->text, desc);
                    // Exact equality works because the scripted clock does not move between the
                    // claim and this check.
                    EXPECT_EQ(g.store().GetString(GlobalValue::StartRewardAdsTimer, ""),
                              FormatIso8601(g.clock.now));
                    EXPECT_TRUE(g.Logged("Time saved: " + FormatIso8601(g.clock.now)));
                    // Locked within the call itself, before another frame could let a second press
                    // through.
                    EXPECT_FALSE(claim.ui->interactable);
                    g.Frames(1);
                    EXPECT_EQ(claim.button->Label(), "04m:59s");
                } else {
                    EXPECT_EQ(g.store().GetString(GlobalValue::StartRewardAdsTimer, "none"),
                              stored);
                }
            }
}

// The balance starts 7 below the largest int, so a draw of 7 or more must stop at 2147483647. The
// fixture seeds the random numbers, so the draw repeats from run to run; a change to the seed or
// to the order of draws can change it.
TEST(RewardedAdsButton, RewardsSaturateInsteadOfWrapping) {
    AdsGame g;
    GlobalValue::Of(*g.engine).SetSavedCoins(2147483640);
    auto claim = g.MakeClaimButton(50, 2);
    g.Frames(1);
    claim.button->OnShowComplete("Rewarded_Android", AdCompletion::Completed);
    EXPECT_EQ(GlobalValue::Of(*g.engine).SavedCoins(), 2147483647);
}

TEST(RewardedAdsButton, AClaimTimeLoadedFromTheAccountLocksOrUnlocksTheButton) {
    AdsGame g;
    auto claim = g.MakeClaimButton();
    g.Frames(1);
    // The button has handed itself to the account object by now; the account side reaches it only
    // through this pointer.
    ASSERT_EQ(g.account->script, claim.button);
    EXPECT_EQ(claim.button->Label(), "Claim Now!");
    // A record load on this device brings another device's claim of 100 s ago.
    g.store().SetString(GlobalValue::StartRewardAdsTimer, Ago(g.clock, 100));
    // The key is written first and the button told afterwards, as it works out the time left from
    // the store. A claim 100 seconds ago leaves 200, which reads 03m:19s a frame later.
    g.account->script->CalculateElapsedTime();
    g.Frames(1);
    EXPECT_EQ(claim.button->Label(), "03m:19s");
    EXPECT_FALSE(claim.ui->interactable);
    // "0" in the record deletes the key: the claim opens.
    g.store().DeleteKey(GlobalValue::StartRewardAdsTimer);
    g.account->script->CalculateElapsedTime();
    g.Frames(1);
    EXPECT_EQ(claim.button->Label(), "Claim Now!");
    // Gone with its object: the account forgets it.
    g.engine->Destroy(&claim.button->gameObject());
    g.Frames(1);
    EXPECT_EQ(g.account->script, nullptr);
}

TEST(RewardedAdsButton, AWholeClaimThroughTheService) {
    AdsGame g;
    auto claim = g.MakeClaimButton();
    ASSERT_TRUE(Ads(*g.engine).IsSupported());
    Ads(*g.engine).Initialize("game", false, nullptr);
    g.Settle();
    ASSERT_TRUE(Ads(*g.engine).IsInitialized());
    claim.button->LoadAd();  // what the initializer does when the service is ready
    g.Frames(3);
    EXPECT_TRUE(g.Logged("Ad Loaded: Rewarded_Android"));
    claim.ui->Click();
    g.Frames(1);
    ASSERT_NE(g.ads->FullScreen(), nullptr);
    EXPECT_TRUE(g.engine->TimeHeld());
    // The creative lasts 60 frames, so 70 are enough to finish the video and deliver its reward.
    g.Frames(70);
    EXPECT_EQ(g.ads->FullScreen(), nullptr);
    EXPECT_EQ(g.ads->History().back(), (AdShowRecord{"Rewarded_Android", "Completed"}));
    EXPECT_EQ(g.account->saves, 1);
    EXPECT_FALSE(g.engine->TimeHeld());
    // The next ad loads at once, for the claim after the cooldown.
    EXPECT_EQ(g.Count("Loading Ad: Rewarded_Android"), 2);
    // Pressed while cooling down: the popup, no ad.
    claim.popup->SetActive(false);
    // The cooldown has locked the button, so it is unlocked by hand to reach the press handler's
    // own check.
    claim.ui->interactable = true;
    claim.ui->Click();
    EXPECT_TRUE(claim.popup->activeSelf());
    g.Frames(1);
    EXPECT_EQ(g.ads->FullScreen(), nullptr);
}

}  // namespace
}  // namespace kelp::testing
