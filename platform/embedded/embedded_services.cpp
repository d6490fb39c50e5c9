#include "platform/embedded/embedded_services.h"

#include "platform/ads/house_ads.h"
#include "platform/embedded/local_probe.h"
#include "platform/embedded/unconfigured_player.h"
#include "platform/embedded/xdg_url_opener.h"
#include "platform/purchases/sandbox_store.h"

namespace kelp {
namespace {

constexpr const char* kNoService = "no account service is configured";

// Failed through the queue, like any other outcome, so that callers see one path.
template <class Op>
Op Refused(const Completions& done) {
    // The operation is returned before its outcome is known to the caller, who learns it from the
    // posted job. The lambda is mutable because its captured op would otherwise be const.
    Op op;
    done->Post([op]() mutable { op.Fail(0, kNoService); });
    return op;
}

}  // namespace

AsyncResult<DependencyStatus> UnconfiguredAccounts::CheckDependencies(const Completions& done) {
    AsyncResult<DependencyStatus> op;
    // A caller has to read the status: the operation's own success only means that the check was
    // carried out.
    done->Post([op]() mutable { op.Succeed(DependencyStatus::UnavailableMissing); });
    return op;
}
// The credentials are left unnamed because they are dropped unread.
AsyncResult<AccountUser> UnconfiguredAccounts::SignIn(const Completions& done, std::string,
                                                      std::string) {
    return Refused<AsyncResult<AccountUser>>(done);
}
AsyncResult<AccountUser> UnconfiguredAccounts::Register(const Completions& done, std::string,
                                                        std::string) {
    return Refused<AsyncResult<AccountUser>>(done);
}
AsyncOperation UnconfiguredAccounts::UpdateDisplayName(const Completions& done, std::string) {
    return Refused<AsyncOperation>(done);
}
AsyncOperation UnconfiguredAccounts::SendPasswordReset(const Completions& done, std::string) {
    return Refused<AsyncOperation>(done);
}
AsyncResult<AccountUser> UnconfiguredAccounts::SignInWithGoogle(const Completions& done,
                                                                std::string) {
    return Refused<AsyncResult<AccountUser>>(done);
}
AsyncOperation UnconfiguredAccounts::Refresh(const Completions& done) {
    return Refused<AsyncOperation>(done);
}
// Fails instead of succeeding with a default snapshot, so having no service cannot be taken for a
// player with an empty record.
AsyncResult<RecordSnapshot> UnconfiguredRecord::Load(const Completions& done, std::string) {
    return Refused<AsyncResult<RecordSnapshot>>(done);
}
// Nothing is stored, and the refusal is a failed operation, not a RecordSaveOutcome that reports a
// conflict.
AsyncResult<RecordSaveOutcome> UnconfiguredRecord::Save(const Completions& done, std::string,
                                                        RecordSave) {
    return Refused<AsyncResult<RecordSaveOutcome>>(done);
}
AsyncResult<GoogleUser> UnconfiguredGoogleSignIn::SignIn(const Completions& done) {
    return Refused<AsyncResult<GoogleUser>>(done);
}

const char* DependencyStatusName(DependencyStatus status) {
    switch (status) {
        case DependencyStatus::Available:
            return "Available";
        case DependencyStatus::UnavailableDisabled:
            return "UnavailableDisabled";
        case DependencyStatus::UnavailableInvalid:
            return "UnavailableInvalid";
        case DependencyStatus::UnavailableMissing:
            return "UnavailableMissing";
        case DependencyStatus::UnavailablePermission:
            return "UnavailablePermission";
        case DependencyStatus::UnavailableUpdateRequired:
            return "UnavailableUpdateRequired";
        case DependencyStatus::UnavailableUpdating:
            return "UnavailableUpdating";
        case DependencyStatus::UnavailableOther:
            return "UnavailableOther";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new status lacks a case.
    return "UnavailableOther";
}

// Only empty slots are filled, so the app's own services must be set before this runs to be used
// from the start. A second call leaves the slots as they are.
void HostedServices::FillWithEmbedded() {
    if (!accounts) accounts = std::make_shared<UnconfiguredAccounts>();
    if (!record) record = std::make_shared<UnconfiguredRecord>();
    if (!google) google = std::make_shared<UnconfiguredGoogleSignIn>();
    if (!cloudSave) cloudSave = std::make_shared<UnconfiguredCloudSave>();
    if (!playerAuth) playerAuth = std::make_shared<UnconfiguredPlayerAuth>();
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
    // This one really starts a program; an app that wants no browser has to fill the slot first,
    // for example with NoBrowser.
    if (!urlOpener) urlOpener = std::make_shared<XdgUrlOpener>();
    if (!probe) probe = std::make_shared<LocalProbe>();
}

}  // namespace kelp
