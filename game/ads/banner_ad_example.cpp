/*
 * Drives a banner ad from three buttons. Start picks the unit and position and leaves only the
 * load button usable; a successful load then wires and enables the other two. Load and show
 * requests pass this component to the ad service, and OnDestroy hands the same pointer to Forget.
 */
#include "game/ads/banner_ad_example.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/button.h"
#include "game/ads/ad_presenter.h"
#include "game/flow/game_context.h"

namespace kelp {

void BannerAdExample::Register(Registry& r) {
    r.Register<BannerAdExample>("BannerAdExample")
        .field("_loadBannerButton", &BannerAdExample::_loadBannerButton)
        .field("_showBannerButton", &BannerAdExample::_showBannerButton)
        .field("_hideBannerButton", &BannerAdExample::_hideBannerButton)
        .field("_bannerPosition", &BannerAdExample::_bannerPosition)
        .field("_androidAdUnitId", &BannerAdExample::_androidAdUnitId)
        .field("_iOSAdUnitId", &BannerAdExample::_iOSAdUnitId)
        .op("LoadBanner", &BannerAdExample::LoadBanner)
        .op("ShowBannerAd", &BannerAdExample::ShowBannerAd)
        .op("HideBannerAd", &BannerAdExample::HideBannerAd);
}

void BannerAdExample::Start() {
    _adUnitId = _androidAdUnitId;  // on every device, as the ad setup has it
    // Nothing is loaded yet, so show and hide stay locked until OnBannerLoaded.
    if (UIButton* b = _showBannerButton.get()) b->interactable = false;
    if (UIButton* b = _hideBannerButton.get()) b->interactable = false;
    // The field is a plain int that scene data can set, so it is brought into 0 to 6 before the
    // cast: 9 becomes 6 and -1 becomes 0.
    Ads(engine()).SetBannerPosition(static_cast<BannerPosition>(std::clamp(_bannerPosition, 0, 6)));
    if (UIButton* b = _loadBannerButton.get()) {
        b->AddListener([this] { LoadBanner(); });
        b->interactable = true;
    }
}

void BannerAdExample::LoadBanner() {
    // Both callbacks capture this, so they must not run once the component is gone.
    Ads(engine()).LoadBanner(
        _adUnitId,
        {.loaded = [this] { OnBannerLoaded(); },
         .error = [this](const std::string& message) { OnBannerError(message); }},
        this);
}

void BannerAdExample::OnBannerLoaded() {
    log::Info("Banner loaded");
    if (UIButton* b = _showBannerButton.get()) {
        b->AddListener([this] { ShowBannerAd(); });
        b->interactable = true;
    }
    if (UIButton* b = _hideBannerButton.get()) {
        b->AddListener([this] { HideBannerAd(); });
        b->interactable = true;
    }
}

void BannerAdExample::OnBannerError(const std::string& message) {
    // A failure changes no button, so the load button stays enabled for another try.
    log::Info("Banner Error: {}", message);
}

void BannerAdExample::ShowBannerAd() {
    Ads(engine()).ShowBanner(_adUnitId, {}, this);
}

void BannerAdExample::HideBannerAd() {
    Ads(engine()).HideBanner();
}

void BannerAdExample::OnDestroy() {
    // The button lambdas capture this as well, and a button may outlive this component.
    for (auto* ref : {&_loadBannerButton, &_showBannerButton, &_hideBannerButton})
        if (UIButton* b = ref->get()) b->RemoveAllListeners();
    if (auto* ads = Services(engine()).ads.get()) ads->Forget(this);
}

}  // namespace kelp
