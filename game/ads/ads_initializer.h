#pragma once
// Starts the ad service in the menu and, once it is ready, has the claim button and the menu's
// interstitial load their ads.
#include <string>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "platform/ads/ad_service.h"

namespace kelp {

class RewardedAdsButton;
class InterstitialAdExample;

class AdsInitializer : public Component, public AdInitListener {
  public:
    std::string _gameId;
    std::string _adsRewId;
    std::string _adsInterId;
    Ref<RewardedAdsButton> rewardedAdsButton;
    Ref<InterstitialAdExample> interstitialAdExample;

    void Awake() override;
    void OnDestroy() override;
    void InitializeAds();
    void OnInitializationComplete() override;
    void OnInitializationFailed(AdError error, const std::string& message) override;

    static void Register(Registry& r);
};

}  // namespace kelp
