// The interstitials: the stored count of finished levels, the ad every few of them, the ad
// holding the game while it is up, and the service started once.
#include <gtest/gtest.h>

#include "game/ads/ad_presenter.h"
#include "game/ads/ad_settings.h"
#include "game/ads/ads_initializer.h"
#include "game/ads/banner_ad_example.h"
#include "game/ads/interstitial_ad_example.h"
#include "game/ads/interstitial_ads_button.h"
#include "tests/game/ads/ads_fixture.h"

namespace kelp::testing {
namespace {

// Checks when finished levels bring up an interstitial, how the ad holds the game, and how the
// service's start, faults and banner reach the game objects. Each test builds its own AdsGame with
// scripted ad answers, then wakes components from inactive objects so that their fields are set
// before they start. Settle must run before an ad is expected, because initialising and loading
// take several frames. The results are read from the store, the captured log and the HouseAds
// object.
InterstitialAdsButton* MakeInterstitial(AdsGame& g, int limit, bool activateOnStart = false) {
    GameObject* o = g.Inactive("Interstitial Ads");
    o->tag = "Interstitial Ads";
    auto* b = o->AddComponent<InterstitialAdsButton>();
    b->adsCounterLimit = limit;
    b->activateOnStart = activateOnStart;
    o->SetActive(true);
    return b;
}

// A finish adds one and compares with the limit: stored 2 with limit 3 becomes 3, shows the ad and
// goes back to 0, while stored 1 becomes 2 and shows nothing. Stored 5 becomes 6 and still shows,
// so passing the limit counts as well as meeting it. A limit of 0 shows at the first finish.
TEST(InterstitialAds, TheStoredCountShowsAnAdAtItsLimit) {
    const struct {
        int stored;  // -1: absent
        int limit;
        int after;
        bool shows;
    } cases[] = {
        {-1, 3, 1, false}, {2, 3, 0, true},  {1, 3, 2, false},
        {-1, 1, 0, true},  {-1, 0, 0, true}, {5, 3, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "stored " << c.stored << " limit " << c.limit);
        AdsGame g;
        // A case of -1 leaves the key out, and the component must then start counting from 0.
        if (c.stored >= 0) g.store().SetInt("AdsCounter", c.stored);
        auto* ads = MakeInterstitial(g, c.limit);
        g.Settle();  // initialised and loaded
        EXPECT_EQ(ads->adsPopupCounter, std::max(c.stored, 0));
        ads->addAdsCounter();
        EXPECT_EQ(g.store().GetInt("AdsCounter", -1), c.after);
        EXPECT_EQ(g.Count("Showing Ad: Interstitial_Android"), c.shows ? 1 : 0);
        EXPECT_EQ(g.ads->FullScreen() != nullptr, c.shows);
    }
}

TEST(InterstitialAds, TheThirdAndTheSixthFinishBothShowAndTheCountOutlivesTheGame) {
    AdsGame g;
    auto* ads = MakeInterstitial(g, 3);
    g.Settle();
    for (int finish = 1; finish <= 6; ++finish) {
        ads->addAdsCounter();
        // The creative runs for 60 frames, so 80 leave time for it to close and for the next ad to
        // load before another finish asks for one.
        g.Frames(80);  // past the ad, and its reload
    }
    EXPECT_EQ(g.ads->History(), (std::vector<AdShowRecord>{{"Interstitial_Android", "Completed"},
                                                           {"Interstitial_Android", "Completed"}}));
    ads->addAdsCounter();
    EXPECT_EQ(g.store().GetInt("AdsCounter", -1), 1);
    // A new level (or a restart on the same store) counts on from there.
    auto* next = MakeInterstitial(g, 3);
    g.Frames(1);
    EXPECT_EQ(next->adsPopupCounter, 1);
}

TEST(InterstitialAds, AnIosDeviceUsesTheIosUnitOnly) {
    AdsGame g;
    // Set before the component wakes: the unit is checked straight after creation, with no frame
    // run in between.
    AdSettings::Of(*g.engine).device = "ios";
    auto* ads = MakeInterstitial(g, 1);
    EXPECT_EQ(ads->_adUnitId, "Interstitial_iOS");
    EXPECT_EQ(ads->_gameId, GlobalValue::Of(*g.engine).AndroidGameID);
}

TEST(InterstitialAds, AFullScreenAdHoldsTheGameAndItsInputAndGivesBackTheScale) {
    AdsGame g;
    // One finish short of the limit of 3, so the single call below brings up the ad.
    g.store().SetInt("AdsCounter", 2);
    auto* ads = MakeInterstitial(g, 3);
    g.Settle();
    // A scale other than 1 shows that the old value is given back, not a default put in its place.
    g.engine->time().timeScale = 0.5f;
    ads->addAdsCounter();
    InputFrame escape;
    escape.held.set(static_cast<size_t>(Key::Escape));
    escape.pressed.set(static_cast<size_t>(Key::Escape));
    const double before = g.engine->time().time;
    int held = 0;
    g.engine->Frame(escape);  // the frame the ad came up in: the hold starts with the next
    // The cap of 1000 ends the loop if the ad never closes, leaving the checks after it to report
    // the failure.
    while (g.ads->FullScreen() && held < 1000) {
        g.engine->Frame(escape);
        // Asked again because the frame just run may have closed the ad, and the input is then no
        // longer held back.
        if (g.ads->FullScreen()) {
            ++held;
            EXPECT_FALSE(g.engine->input().Pressed(Key::Escape));
            // The key is hidden from the game's input but stays in the raw input.
            EXPECT_TRUE(g.engine->rawInput().Pressed(Key::Escape));
        }
    }
    EXPECT_GE(held, 58);  // the creative's second, in frames, less the first and last
    // One frame at half scale adds 0.5/60, about 0.0083 seconds; the 1e-9 only absorbs rounding.
    EXPECT_LE(g.engine->time().time - before, 1e-9 + 0.5 / 60);  // at most the request's frame
    EXPECT_FLOAT_EQ(g.engine->time().timeScale, 0.5f);
    g.Frames(1);
    // Game time moves again in the first frame after the ad.
    EXPECT_GT(g.engine->time().deltaTime, 0);
}

// Whatever step fails, the finish must still reset the count, leave the coins alone and not leave
// time held. The log lines are matched by their beginning, so the wording after the last dash is
// free to change.
TEST(InterstitialAds, EachInjectedFaultTakesItsListenerPathAndLine) {
    const struct {
        const char* script;
        const char* line;
    } cases[] = {
        {"init fail", "Ads initialization failed: InitializationFailed - "},
        {"load interstitial error", "Error loading Ad Unit: Interstitial_Android - Internal - "},
        {"load interstitial no-fill", "Error loading Ad Unit: Interstitial_Android - NoFill - "},
        {"show interstitial error", "Error showing Ad Unit Interstitial_Android: Internal - "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        AdsGame g(c.script);
        // With 2 stored and a limit of 3, one finish asks for the ad in every case, even where the
        // service never started or nothing was loaded.
        g.store().SetInt("AdsCounter", 2);
        g.store().SetInt("Coins", 40);
        auto* ads = MakeInterstitial(g, 3);
        g.Settle();
        ads->addAdsCounter();
        g.Frames(3);
        EXPECT_TRUE(g.Logged(c.line));
        EXPECT_EQ(g.ads->FullScreen(), nullptr);
        EXPECT_EQ(g.store().GetInt("Coins", -1), 40);
        EXPECT_EQ(g.store().GetInt("AdsCounter", -1), 0);  // the count resets whatever comes
        EXPECT_FALSE(g.engine->TimeHeld());
    }
}

TEST(AdsInitializer, StartsTheServiceOnceAndHasTheMenusAdsLoad) {
    AdsGame g;
    auto claim = g.MakeClaimButton();
    GameObject* o = g.Inactive("Ads");
    auto* example = o->AddComponent<InterstitialAdExample>();
    auto* init = o->AddComponent<AdsInitializer>();
    // Both references are set while the object is inactive, so the initializer has them when it
    // wakes and can have both ads loaded once the service is ready.
    init->rewardedAdsButton = claim.button;
    init->interstitialAdExample = example;
    o->SetActive(true);
    g.Settle();
    EXPECT_EQ(g.Count("Ads initialization complete."), 1);
    EXPECT_EQ(g.Count("Loading Ad: Rewarded_Android"), 1);
    EXPECT_EQ(g.Count("Loading Ad: Interstitial_Android"), 1);
    // Nothing here sets the limit, so this is the component's default.
    EXPECT_EQ(example->adsCounterLimit, 3);
    // A second initializer (the menu again) finds the service ready: no answer, but the new
    // menu's buttons load by themselves.
    auto again = g.MakeClaimButton();
    GameObject* o2 = g.Inactive("Ads again");
    o2->AddComponent<AdsInitializer>()->rewardedAdsButton = again.button;
    o2->SetActive(true);
    g.Settle();
    EXPECT_EQ(g.Count("Ads initialization complete."), 1);
    // The log runs on through the whole test: one load from the first button and one from the
    // second make 2.
    EXPECT_EQ(g.Count("Loading Ad: Rewarded_Android"), 2);
}

TEST(BannerAdExample, LoadsThenOffersShowAndHide) {
    AdsGame g;
    // No initializer takes part in this test, so the service is started by hand before the banner
    // asks for anything.
    Ads(*g.engine).Initialize("game", false, nullptr);
    g.Settle();
    GameObject* o = g.Inactive("Banner");
    auto* load = g.engine->CreateObject("Load", o)->AddComponent<UIButton>();
    auto* show = g.engine->CreateObject("Show", o)->AddComponent<UIButton>();
    auto* hide = g.engine->CreateObject("Hide", o)->AddComponent<UIButton>();
    auto* banner = o->AddComponent<BannerAdExample>();
    banner->_loadBannerButton = load;
    banner->_showBannerButton = show;
    banner->_hideBannerButton = hide;
    // Position 1 must come out as TopCenter once the banner is shown.
    banner->_bannerPosition = 1;
    o->SetActive(true);
    g.Frames(2);
    // Show and hide stay locked until a banner has loaded.
    EXPECT_FALSE(show->interactable);
    EXPECT_FALSE(hide->interactable);
    load->Click();
    g.Frames(2);
    EXPECT_EQ(g.Count("Banner loaded"), 1);
    ASSERT_TRUE(show->interactable);
    show->Click();
    ASSERT_NE(g.ads->Banner(), nullptr);
    EXPECT_EQ(g.ads->bannerPosition(), BannerPosition::TopCenter);
    hide->Click();
    EXPECT_EQ(g.ads->Banner(), nullptr);
    // Hiding does not use the banner up: it shows again without another load.
    show->Click();
    EXPECT_NE(g.ads->Banner(), nullptr);
    // Gone: its buttons do nothing more.
    g.engine->Destroy(o);
    g.Frames(1);
    EXPECT_EQ(g.ads->Banner() != nullptr, true);  // the banner stays until hidden
}

}  // namespace
}  // namespace kelp::testing

namespace kelp::testing {
namespace {

// Builds the component from scene JSON to prove that both fields are applied before it wakes. No
// frame is run, so the count of 1 comes from creation alone, and it stays below the limit of 3.
TEST(InterstitialAds, SceneDataSetsTheLimit) {
    AdsGame g;
    GameObject* o = g.engine->SpawnDescription(
        nlohmann::json::parse(R"({"name": "Interstitial Ads", "components": [
            {"type": "InterstitialAdsButton",
             "fields": {"adsCounterLimit": 3, "activateOnStart": true}}]})"),
        "test");
    ASSERT_NE(o, nullptr);
    auto* b = o->GetComponent<InterstitialAdsButton>();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->adsCounterLimit, 3);
    EXPECT_EQ(g.store().GetInt("AdsCounter", -1), 1);  // counted once at its creation
}

}  // namespace
}  // namespace kelp::testing
