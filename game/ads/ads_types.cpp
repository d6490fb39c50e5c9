/*
 * Registers the ad components with the type registry in a single call. AdPresenter is registered
 * here by name alone, with no fields or ops, while the others go through their own Register
 * functions.
 */
#include "game/ads/ads_types.h"

#include "game/ads/ad_presenter.h"
#include "game/ads/ads_initializer.h"
#include "game/ads/ads_manager.h"
#include "game/ads/banner_ad_example.h"
#include "game/ads/interstitial_ad_example.h"
#include "game/ads/interstitial_ads_button.h"
#include "game/ads/rewarded_ads_button.h"
#include "game/ads/service_manager.h"

namespace kelp {

void RegisterAdTypes(Registry& r) {
    r.Register<AdPresenter>("AdPresenter");
    AdsInitializer::Register(r);
    AdsManager::Register(r);
    Adcontrol::Register(r);
    BannerAdExample::Register(r);
    InterstitialAdExample::Register(r);
    InterstitialAdsButton::Register(r);
    RewardedAdsButton::Register(r);
    ServiceCalling::Register(r);
    ServiceManager::Register(r);
}

}  // namespace kelp
