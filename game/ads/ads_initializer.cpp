/*
 * Starts the ad service with the game id and test mode from the game's values when its object
 * awakes, and listens for the outcome. Completion is passed on as LoadAd calls to the two linked
 * components, while a failure is only logged. OnDestroy withdraws the listener.
 */
#include "game/ads/ads_initializer.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/ads/ad_presenter.h"
#include "game/ads/interstitial_ad_example.h"
#include "game/ads/rewarded_ads_button.h"
#include "game/flow/game_context.h"
#include "game/flow/global_value.h"

namespace kelp {

void AdsInitializer::Register(Registry& r) {
    r.Register<AdsInitializer>("AdsInitializer")
        .field("rewardedAdsButton", &AdsInitializer::rewardedAdsButton)
        .field("interstitialAdExample", &AdsInitializer::interstitialAdExample)
        .op("InitializeAds", &AdsInitializer::InitializeAds);
}

void AdsInitializer::Awake() {
    InitializeAds();
}

void AdsInitializer::InitializeAds() {
    const GlobalValue& values = GlobalValue::Of(engine());
    _gameId = values.AndroidGameID;
    _adsRewId = values.RewAndroidUnitAd;
    _adsInterId = values.InterAndroidUnitAd;
    AdService& ads = Ads(engine());
    // With the service already initialized, no completion call follows from here, so the linked
    // components have to start their own loads.
    if (!ads.IsInitialized() && ads.IsSupported())
        ads.Initialize(_gameId, values.AdsTestMode, this);
}

void AdsInitializer::OnDestroy() {
    // The cast picks the listener role that Initialize was given.
    if (auto* ads = Services(engine()).ads.get()) ads->Forget(static_cast<AdInitListener*>(this));
}

void AdsInitializer::OnInitializationComplete() {
    log::Info("Ads initialization complete.");
    // A link that resolves to nothing is skipped, so either component may be absent.
    if (RewardedAdsButton* b = rewardedAdsButton.get()) b->LoadAd();
    if (InterstitialAdExample* i = interstitialAdExample.get()) i->LoadAd();
}

void AdsInitializer::OnInitializationFailed(AdError error, const std::string& message) {
    log::Info("Ads initialization failed: {} - {}", AdErrorName(error), message);
}

}  // namespace kelp
