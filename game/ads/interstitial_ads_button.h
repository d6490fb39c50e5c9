#pragma once
// Counts finished plays and shows an interstitial ad every few of them. Lives on the object
// tagged "Interstitial Ads".
#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "game/flow/actors.h"

namespace kelp {

class InterstitialAdsButton : public Component, public IPlayCounter {
  public:
    /// Counts one finished play with the engine's ad service.
    void addAdsCounter() override;

    static void Register(Registry& r) {
        r.Register<InterstitialAdsButton>("InterstitialAdsButton")
            .op("addAdsCounter", &InterstitialAdsButton::addAdsCounter);
    }
};

}  // namespace kelp
