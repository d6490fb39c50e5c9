/*
 * Counts calls in the local store and shows an interstitial when the count reaches the limit. Both
 * interstitial components share this logic and the same stored key. Loads follow from
 * initialization and then from the end of each show, so an ad is requested ahead of the next one
 * due. The button component also starts the ad service when needed and listens for its completion.
 */
#include "game/ads/interstitial_ads_button.h"

#include <limits>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/store/key_value_store.h"
#include "game/ads/ad_presenter.h"
#include "game/ads/ad_settings.h"
#include "game/flow/game_context.h"
#include "game/flow/global_value.h"

namespace kelp {

void InterstitialAdBase::ChooseUnit() {
    const GlobalValue& values = GlobalValue::Of(engine());
    _adUnitId = AdSettings::Of(engine()).ios() ? values.InterIOSUnitAd : values.InterAndroidUnitAd;
}

void InterstitialAdBase::checkAdsCounter() {
    KeyValueStore& store = LocalStore(engine());
    adsPopupCounter = store.HasKey(kCounterKey) ? store.GetInt(kCounterKey, 0) : 0;
}

void InterstitialAdBase::addAdsCounter() {
    // The stored count is read again first, because the other interstitial component may have
    // changed it since.
    checkAdsCounter();
    // Stays at the largest int instead of overflowing.
    if (adsPopupCounter < std::numeric_limits<int>::max()) adsPopupCounter += 1;
    // With a limit of 3 and a stored 2, the count becomes 3, the ad is shown and 0 is stored. A
    // limit of 0 or less shows an ad on every call.
    if (adsPopupCounter >= adsCounterLimit) {
        ShowAd();
        adsPopupCounter = 0;
    }
    LocalStore(engine()).SetInt(kCounterKey, adsPopupCounter);
}

void InterstitialAdBase::LoadAd() {
    log::Info("Loading Ad: {}", _adUnitId);
    Ads(engine()).Load(_adUnitId, this);
}

void InterstitialAdBase::ShowAd() {
    log::Info("Showing Ad: {}", _adUnitId);
    Ads(engine()).Show(_adUnitId, this);
}

void InterstitialAdBase::OnAdFailedToLoad(const std::string& unit, AdError error,
                                          const std::string& message) {
    // No retry is made here; a later failed show asks for a load again.
    log::Info("Error loading Ad Unit: {} - {} - {}", unit, AdErrorName(error), message);
}

void InterstitialAdBase::OnShowFailure(const std::string& unit, AdError error,
                                       const std::string& message) {
    log::Info("Error showing Ad Unit {}: {} - {}", unit, AdErrorName(error), message);
    // Before initialization a load would be of no use, so it is left to the completion path.
    if (reloadAfterShow_ && error != AdError::NotInitialized) LoadAd();
}

void InterstitialAdBase::OnShowComplete(const std::string&, AdCompletion) {
    if (reloadAfterShow_) LoadAd();
}

void InterstitialAdBase::ForgetListeners() {
    if (auto* ads = Services(engine()).ads.get()) {
        // Each listener base is a separate role with its own pointer, so both have to be
        // withdrawn.
        ads->Forget(static_cast<AdLoadListener*>(this));
        ads->Forget(static_cast<AdShowListener*>(this));
    }
}

void InterstitialAdsButton::Register(Registry& r) {
    r.Register<InterstitialAdsButton>("InterstitialAdsButton")
        .field("adsCounterLimit", &InterstitialAdsButton::adsCounterLimit)
        .field("activateOnStart", &InterstitialAdsButton::activateOnStart)
        .field("adsPopupCounter", &InterstitialAdsButton::adsPopupCounter)
        .op("addAdsCounter", &InterstitialAdsButton::addAdsCounter)
        .op("checkAdsCounter", &InterstitialAdsButton::checkAdsCounter)
        .op("LoadAd", &InterstitialAdsButton::LoadAd)
        .op("ShowAd", &InterstitialAdsButton::ShowAd);
}

void InterstitialAdsButton::Awake() {
    _gameId = GlobalValue::Of(engine()).AndroidGameID;
    AdService& ads = Ads(engine());
    if (!ads.IsInitialized() && ads.IsSupported())
        ads.Initialize(_gameId, GlobalValue::Of(engine()).AdsTestMode, this);
    // Has to come before the load below, which uses _adUnitId.
    ChooseUnit();
    // Started in an earlier scene: no completion comes, so load now.
    if (ads.IsInitialized()) LoadAd();
    checkAdsCounter();
    // Counts as one step towards the limit, so an ad can be shown as soon as the object awakes.
    if (activateOnStart) addAdsCounter();
}

void InterstitialAdsButton::OnDestroy() {
    ForgetListeners();
    // The third listener role, which ForgetListeners does not cover.
    if (auto* ads = Services(engine()).ads.get()) ads->Forget(static_cast<AdInitListener*>(this));
}

void InterstitialAdsButton::OnInitializationComplete() {
    log::Info("Ads initialization complete.");
    LoadAd();
}

void InterstitialAdsButton::OnInitializationFailed(AdError error, const std::string& message) {
    log::Info("Ads initialization failed: {} - {}", AdErrorName(error), message);
}

}  // namespace kelp
