#pragma once
// Counts finished levels and shows an interstitial ad every `adsCounterLimit` of them; the
// count is stored ("AdsCounter") so that it holds across restarts. Lives on the level's object
// tagged "Interstitial Ads"; starts the ad service when nothing has yet.
#include <string>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "game/flow/actors.h"
#include "platform/ads/ad_service.h"

namespace kelp {

/// The counting and showing both interstitial components share.
class InterstitialAdBase : public Component, public AdLoadListener, public AdShowListener {
  public:
    std::string _adUnitId;
    int adsPopupCounter = 0;
    int adsCounterLimit = 0;
    bool activateOnStart = false;

    void checkAdsCounter();
    void addAdsCounter();
    void LoadAd();
    void ShowAd();

    void OnAdLoaded(const std::string&) override {}
    void OnAdFailedToLoad(const std::string& unit, AdError error,
                          const std::string& message) override;
    void OnShowFailure(const std::string& unit, AdError error, const std::string& message) override;
    void OnShowStart(const std::string&) override {}
    void OnShowClick(const std::string&) override {}
    void OnShowComplete(const std::string& unit, AdCompletion completion) override;

    static constexpr const char* kCounterKey = "AdsCounter";

  protected:
    /// The interstitial unit for this device.
    void ChooseUnit();
    void ForgetListeners();
    /// Each show leaves the unit unloaded: load the next one now.
    bool reloadAfterShow_ = true;
};

class InterstitialAdsButton : public InterstitialAdBase,
                              public IPlayCounter,
                              public AdInitListener {
  public:
    std::string _gameId;

    void Awake() override;
    void OnDestroy() override;
    void addAdsCounter() override { InterstitialAdBase::addAdsCounter(); }

    void OnInitializationComplete() override;
    void OnInitializationFailed(AdError error, const std::string& message) override;

    static void Register(Registry& r);
};

}  // namespace kelp
