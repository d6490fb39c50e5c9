#pragma once
// The hosted-service slots of one running game. The app fills them at start (the embedded,
// in-process implementations by default); tests put recording fakes in them.
#include <memory>

#include "platform/account_service.h"
#include "platform/ads/ad_service.h"
#include "platform/backend_probe.h"
#include "platform/cloud_save.h"
#include "platform/google_sign_in.h"
#include "platform/player_auth.h"
#include "platform/progress_record.h"
#include "platform/purchase_service.h"
#include "platform/url_opener.h"

namespace kelp {

struct HostedServices {
    std::shared_ptr<AccountService> accounts;
    std::shared_ptr<ProgressRecord> record;
    std::shared_ptr<GoogleSignIn> google;
    std::shared_ptr<CloudSave> cloudSave;
    std::shared_ptr<PlayerAuth> playerAuth;
    std::shared_ptr<AdService> ads;
    std::shared_ptr<PurchaseService> purchases;
    std::shared_ptr<UrlOpener> urlOpener;
    std::shared_ptr<BackendProbe> probe;

    /// Fills every empty slot with its embedded implementation.
    void FillWithEmbedded();
};

}  // namespace kelp
