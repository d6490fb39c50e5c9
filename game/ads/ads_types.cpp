#include "game/ads/ads_types.h"

#include "game/ads/interstitial_ads_button.h"

namespace kelp {

void RegisterAdTypes(Registry& r) {
    InterstitialAdsButton::Register(r);
}

}  // namespace kelp
