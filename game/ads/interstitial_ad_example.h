#pragma once
// The menu's interstitial: the same stored count as the level's, told to load by the ads
// initializer, and loading the next ad after each show.
#include "game/ads/interstitial_ads_button.h"

namespace kelp {

class InterstitialAdExample : public InterstitialAdBase {
  public:
    InterstitialAdExample() { adsCounterLimit = 3; }
    void Awake() override;
    void Start() override;
    void OnDestroy() override { ForgetListeners(); }
    void OnShowComplete(const std::string& unit, AdCompletion completion) override;

    static void Register(Registry& r);
};

}  // namespace kelp
