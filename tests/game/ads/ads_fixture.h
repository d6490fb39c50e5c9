#pragma once
// A headless game with the ad service's answers scripted, a settable clock, an account object
// that counts record saves, and the menu's claim button built as the menu scene lays it out.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/button.h"
#include "engine/ui/widgets.h"
#include "game/ads/ad_presenter.h"
#include "game/ads/rewarded_ads_button.h"
#include "game/flow/actors.h"
#include "game/flow/game_context.h"
#include "game/flow/global_value.h"
#include "game/game_types.h"
#include "platform/ads/house_ads.h"

namespace kelp::testing {

class SetClock : public Clock {
  public:
    LocalDateTime now = *ParseIso8601("2026-12-18T08:00:00.0000000+00:00");
    LocalDateTime Now() override { return now; }
    void Advance(double seconds) { now.ticks += static_cast<int64_t>(seconds * kTicksPerSecond); }
};

/// The account object's two faces the ads use.
class AccountSpy : public Component, public IProgressSaver, public IRewardCooldownHost {
  public:
    int saves = 0;
    IRewardCooldown* script = nullptr;
    void SaveDataButton() override { ++saves; }
    void SetRewardedAdsScript(IRewardCooldown* s) override { script = s; }
    IRewardCooldown* RewardedAdsScript() const override { return script; }
};

struct AdsGame {
    std::unique_ptr<Engine> engine;
    std::shared_ptr<HouseAds> ads;
    SetClock clock;
    AccountSpy* account = nullptr;

    explicit AdsGame(const std::string& script = "", bool interactive = false) {
        log::SetConsole(false);
        log::ClearCaptured();
        RegisterGameTypes();
        engine = std::make_unique<Engine>();
        HouseAdsConfig config;
        config.interstitialUnits = {"Interstitial_Android", "Interstitial_iOS"};
        config.rewardedUnits = {"Rewarded_Android", "Rewarded_iOS"};
        config.bannerUnits = {"Banner_Android"};
        AdCreative c;
        c.id = "reef";
        c.kinds = {AdKind::Interstitial, AdKind::Rewarded, AdKind::Banner};
        c.frames = {"ad-reef-1"};
        c.headline = "Dive into the reef";
        c.length = 1;  // 60 frames
        config.creatives = {c};
        config.interactive = interactive;
        std::string error;
        EXPECT_TRUE(ParseAdScript(script, config.script, error)) << error;
        ads = std::make_shared<HouseAds>(config);
        Services(*engine).ads = ads;
        SetGameClock(*engine, clock);
        SeedRandom(*engine, 7);
        GameObject* firebase = engine->CreateObject("Firebase");
        firebase->tag = "Firebase";
        account = firebase->AddComponent<AccountSpy>();
    }

    KeyValueStore& store() { return LocalStore(*engine); }

    /// Frames enough for the service to start and an ad asked for at the start to load.
    void Settle() { Frames(6); }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine->Frame();
    }

    /// An inactive object to fill before it wakes.
    GameObject* Inactive(const std::string& name, GameObject* parent = nullptr) {
        GameObject* o = engine->CreateObject(name, parent);
        o->SetActive(false);
        return o;
    }

    struct Claim {
        RewardedAdsButton* button;
        UIButton* ui;
        GameObject* popup;
        UIText* desc;
    };
    /// The claim button, its "Text" label, the reward popup and its text; woken.
    Claim MakeClaimButton(int maxCoins = 20, int maxAmmo = 4) {
        GameObject* o = Inactive("Claim");
        auto* ui = o->AddComponent<UIButton>();
        engine->CreateObject("Text", o)->AddComponent<UIText>();
        GameObject* popup = engine->CreateObject("Rewards Popup", o);
        auto* desc = engine->CreateObject("Desc", popup)->AddComponent<UIText>();
        auto* b = o->AddComponent<RewardedAdsButton>();
        b->_showAdButton = ui;
        b->rewardsPopup = popup;
        b->rewardsDesc = desc;
        b->maxCoins = maxCoins;
        b->maxAmmo = maxAmmo;
        o->SetActive(true);
        engine->Frame();  // joins the game: its Start and first Update come with the next frame
        return {b, ui, popup, desc};
    }

    int Count(const std::string& text) const {
        int n = 0;
        for (const auto& l : log::Captured()) n += l.text == text;
        return n;
    }
    bool Logged(const std::string& prefix) const {
        for (const auto& l : log::Captured())
            if (l.text.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

}  // namespace kelp::testing
