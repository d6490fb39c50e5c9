#include "platform/embedded/embedded_services.h"

#include "platform/ads/house_ads.h"
#include "platform/embedded/local_probe.h"
#include "platform/embedded/xdg_url_opener.h"
#include "platform/purchases/sandbox_store.h"

namespace kelp {

void HostedServices::FillWithEmbedded() {
    if (!accounts) accounts = std::make_shared<EmbeddedAccounts>();
    if (!record) record = std::make_shared<EmbeddedRecord>();
    if (!cloudSave) cloudSave = std::make_shared<EmbeddedSlot<CloudSave>>();
    if (!playerAuth) playerAuth = std::make_shared<EmbeddedSlot<PlayerAuth>>();
    if (!ads) {
        // The ad units the game asks for by default, and no creatives (every load: no fill)
        // until the app hands the shipped ones over.
        HouseAdsConfig config;
        config.interstitialUnits = {"Interstitial_Android", "Interstitial_iOS"};
        config.rewardedUnits = {"Rewarded_Android", "Rewarded_iOS"};
        config.bannerUnits = {"Banner_Android", "Banner_iOS"};
        ads = std::make_shared<HouseAds>(std::move(config));
    }
    if (!purchases) purchases = std::make_shared<SandboxStore>();
    if (!urlOpener) urlOpener = std::make_shared<XdgUrlOpener>();
    if (!probe) probe = std::make_shared<LocalProbe>();
}

}  // namespace kelp
