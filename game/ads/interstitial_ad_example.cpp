/*
 * An interstitial that never starts the ad service itself. It picks its unit in Awake and then
 * loads from Start or on an outside LoadAd call, leaving the counting, showing and reloading to
 * InterstitialAdBase.
 */
#include "game/ads/interstitial_ad_example.h"

#include "engine/core/log.h"
#include "game/ads/ad_presenter.h"

namespace kelp {

void InterstitialAdExample::Register(Registry& r) {
    r.Register<InterstitialAdExample>("InterstitialAdExample")
        .field("adsCounterLimit", &InterstitialAdExample::adsCounterLimit)
        .field("activateOnStart", &InterstitialAdExample::activateOnStart)
        .field("adsPopupCounter", &InterstitialAdExample::adsPopupCounter)
        .op("addAdsCounter", &InterstitialAdExample::addAdsCounter)
        .op("LoadAd", &InterstitialAdExample::LoadAd)
        .op("ShowAd", &InterstitialAdExample::ShowAd);
}

void InterstitialAdExample::Awake() {
    // Done in Awake so that the unit is set before Start asks for a load.
    ChooseUnit();
}

void InterstitialAdExample::Start() {
    // Ready before this scene: the initializer hears no completion and tells nobody to load.
    if (Ads(engine()).IsInitialized()) LoadAd();
}

void InterstitialAdExample::OnShowComplete(const std::string& unit, AdCompletion completion) {
    log::Info("Interstitial ad completed: {} ({})", unit, AdCompletionName(completion));
    // The base call requests the next ad; without it the unit would stay unloaded after a
    // completed show.
    InterstitialAdBase::OnShowComplete(unit, completion);
}

}  // namespace kelp
