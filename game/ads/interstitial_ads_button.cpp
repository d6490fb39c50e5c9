#include "game/ads/interstitial_ads_button.h"

#include "game/flow/game_context.h"

namespace kelp {

void InterstitialAdsButton::addAdsCounter() {
    Services(engine()).ads->CountFinishedPlay();
}

}  // namespace kelp
