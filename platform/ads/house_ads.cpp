/*
 * Plays the part of an ad network with the game's own creatives, steered by a script where one is
 * given. Requests change the service's state at once, but their answers go into one queue, stamped
 * with the count of Advance calls, and are delivered by a later Advance. Initialisation must
 * succeed before loads and shows are accepted, and each full-screen show uses up a load.
 * Full-screen ads end through Finish, whether the player, the script or the clock ends them, and
 * the banner keeps its own state beside them.
 */
#include "platform/ads/house_ads.h"

#include <algorithm>
#include <utility>

namespace kelp {

std::string_view AdErrorName(AdError error) {
    switch (error) {
        case AdError::NotInitialized:
            return "NotInitialized";
        case AdError::InitializationFailed:
            return "InitializationFailed";
        case AdError::Unsupported:
            return "Unsupported";
        case AdError::InvalidArgument:
            return "InvalidArgument";
        case AdError::NoFill:
            return "NoFill";
        case AdError::NotReady:
            return "NotReady";
        case AdError::AlreadyShowing:
            return "AlreadyShowing";
        case AdError::Internal:
            return "Internal";
    }
    // Reached only by a value outside the enumerators. As the switch has no default, a compiler
    // can warn when a new enumerator lacks a name.
    return "Internal";
}

std::string_view AdCompletionName(AdCompletion completion) {
    switch (completion) {
        case AdCompletion::Skipped:
            return "Skipped";
        case AdCompletion::Completed:
            return "Completed";
        case AdCompletion::Unknown:
            return "Unknown";
    }
    return "Unknown";
}

std::string_view AdKindName(AdKind kind) {
    switch (kind) {
        case AdKind::Interstitial:
            return "interstitial";
        case AdKind::Rewarded:
            return "rewarded";
        case AdKind::Banner:
            return "banner";
    }
    return "interstitial";
}

// A rewarded ad becomes closable at the very moment it stops being skippable, so the player can
// always do one of the two. An interstitial goes by closeAfter, not by its length.
bool AdOnScreen::Closable() const {
    if (kind == AdKind::Interstitial) return elapsed >= closeAfter;
    if (kind == AdKind::Rewarded) return elapsed >= length;
    return false;
}

HouseAds::HouseAds(HouseAdsConfig config) : config_(std::move(config)) {
    // Folded into the configuration here, so Initialize refuses such a service before it looks at
    // the scripted outcome.
    if (config_.script.init == AdScript::Init::Unsupported) config_.supported = false;
}

// Loaded units stay loaded although the new set may hold nothing for them, which is why Show
// checks for a creative again. The rotation starts over.
void HouseAds::SetCreatives(std::vector<AdCreative> creatives) {
    config_.creatives = std::move(creatives);
    turn_.clear();
}

void HouseAds::Queue(const void* owner, std::function<void()> call) {
    // Stamps never decrease along the queue, so Advance need only look at the front.
    answers_.push_back({advances_, owner, std::move(call)});
}

// The lists are searched in this order, so a unit named in two of them counts as the first kind
// found.
std::optional<AdKind> HouseAds::KindOf(const std::string& unit) const {
    auto has = [&](const std::vector<std::string>& units) {
        return std::find(units.begin(), units.end(), unit) != units.end();
    };
    if (has(config_.interstitialUnits)) return AdKind::Interstitial;
    if (has(config_.rewardedUnits)) return AdKind::Rewarded;
    if (has(config_.bannerUnits)) return AdKind::Banner;
    return std::nullopt;
}

// Takes turns among the creatives that serve the kind: with three of them, calls give the first,
// second, third, then the first again. The pointer leads into the configured list and holds only
// until SetCreatives replaces it.
const AdCreative* HouseAds::NextCreative(AdKind kind) {
    std::vector<const AdCreative*> serving;
    for (const auto& c : config_.creatives)
        if (c.Serves(kind)) serving.push_back(&c);
    if (serving.empty()) return nullptr;
    size_t& turn = turn_[kind];
    const AdCreative* pick = serving[turn % serving.size()];
    ++turn;
    return pick;
}

// Copies what the view needs, so an ad on screen outlives a change of creatives. The elapsed time
// starts at 0.
AdOnScreen HouseAds::Present(AdKind kind, const std::string& unit,
                             const AdCreative& creative) const {
    AdOnScreen ad;
    ad.kind = kind;
    ad.unit = unit;
    ad.creative = creative.id;
    ad.headline = creative.headline;
    ad.frames = creative.frames;
    ad.framesPerSecond = creative.framesPerSecond;
    ad.length = creative.length;
    ad.closeAfter = config_.interstitialCloseAfter;
    ad.testMode = testMode_;
    return ad;
}

void HouseAds::Initialize(const std::string& gameId, bool testMode, AdInitListener* listener) {
    if (init_ == InitState::Ready) return;
    // This refusal and the one for an empty game id leave the state alone, so a later call is
    // judged afresh.
    if (!config_.supported) {
        if (listener)
            Queue(listener, [listener] {
                listener->OnInitializationFailed(AdError::Unsupported,
                                                 "ads are not supported on this device");
            });
        return;
    }
    if (gameId.empty()) {
        if (listener)
            Queue(listener, [listener] {
                listener->OnInitializationFailed(AdError::InvalidArgument, "no game id");
            });
        return;
    }
    // Collected rather than queued one by one: a single answer serves all who ask while the start
    // is under way.
    if (listener) initListeners_.push_back(listener);
    if (init_ == InitState::Starting) return;  // the answer under way tells this one too
    init_ = InitState::Starting;
    testMode_ = testMode;
    const AdScript::Init outcome = config_.script.init.value_or(AdScript::Init::Ok);
    // The state stays Starting, so later callers join the list and hear nothing either.
    if (outcome == AdScript::Init::Never) return;
    // Queued under the service itself, so that forgetting one listener does not drop the answer
    // for the others.
    Queue(this, [this, outcome] {
        // The list is emptied and the state set before anyone is told, so a listener may call
        // Load, or Initialize again after a failure, from inside its answer.
        auto listeners = std::exchange(initListeners_, {});
        if (outcome == AdScript::Init::Ok) {
            init_ = InitState::Ready;
            for (auto* l : listeners) l->OnInitializationComplete();
        } else {
            init_ = InitState::None;
            for (auto* l : listeners)
                l->OnInitializationFailed(AdError::InitializationFailed,
                                          "the ad service could not start");
        }
    });
}

void HouseAds::Load(const std::string& unit, AdLoadListener* listener) {
    // The answer runs after this call has returned, so it holds copies of the unit, error and
    // message.
    auto fail = [&](AdError error, std::string message) {
        if (listener)
            Queue(listener, [listener, unit, error, message] {
                listener->OnAdFailedToLoad(unit, error, message);
            });
    };
    auto kind = KindOf(unit);
    if (!kind || *kind == AdKind::Banner) return fail(AdError::InvalidArgument, "unknown ad unit");
    if (init_ != InitState::Ready)
        return fail(AdError::NotInitialized, "the ad service is not initialized");
    AdScript::Load outcome = AdScript::Load::Ok;
    // Only a request that passed the checks above uses up a script line.
    if (auto& lines = config_.script.loads[*kind]; !lines.empty()) {
        outcome = lines.front();
        lines.pop_front();
    }
    if (outcome == AdScript::Load::Error) return fail(AdError::Internal, "the ad failed to load");
    // Asks whether any creative serves the kind without calling NextCreative, so a load does not
    // spend a turn of the rotation.
    if (outcome == AdScript::Load::NoFill ||
        std::none_of(config_.creatives.begin(), config_.creatives.end(),
                     [&](const AdCreative& c) { return c.Serves(*kind); }))
        return fail(AdError::NoFill, "no ad to show");
    // Set at once, so Show works even before OnAdLoaded is heard. Loading twice still allows one
    // show only.
    loaded_[unit] = true;
    if (listener) Queue(listener, [listener, unit] { listener->OnAdLoaded(unit); });
}

void HouseAds::Show(const std::string& unit, AdShowListener* listener) {
    auto fail = [&](AdError error, std::string message) {
        // Failures enter the history here; an ad that reaches the screen is entered by Finish.
        history_.push_back({unit, "Failed"});
        if (listener)
            Queue(listener, [listener, unit, error, message] {
                listener->OnShowFailure(unit, error, message);
            });
    };
    auto kind = KindOf(unit);
    if (!kind || *kind == AdKind::Banner) return fail(AdError::InvalidArgument, "unknown ad unit");
    if (init_ != InitState::Ready)
        return fail(AdError::NotInitialized, "the ad service is not initialized");
    if (fullScreen_) return fail(AdError::AlreadyShowing, "another ad is on screen");
    if (!loaded_[unit]) return fail(AdError::NotReady, "the ad is not loaded");
    loaded_[unit] = false;  // every show needs a load of its own
    // The load is already spent at this point, so a scripted error costs it too.
    scripted_.reset();
    if (auto& lines = config_.script.shows[*kind]; !lines.empty()) {
        scripted_ = lines.front();
        lines.pop_front();
    }
    if (scripted_ && scripted_->outcome == AdScript::Show::Outcome::Error)
        return fail(AdError::Internal, "the ad could not be shown");
    const AdCreative* creative = NextCreative(*kind);
    if (!creative) return fail(AdError::NoFill, "no ad to show");
    fullScreen_ = Present(*kind, unit, *creative);
    showListener_ = listener;
    scriptedFramesLeft_ = scripted_ ? scripted_->frames : 0;
    // The ad is already on screen when the listener hears of its start.
    if (listener) Queue(listener, [listener, unit] { listener->OnShowStart(unit); });
}

// Does nothing without an ad on screen. With otherUnit the listener is told a unit of the other
// full-screen kind, while the history keeps the real one: rewarded "r1" is reported as the first
// interstitial unit, or as "r1_other" if there are none.
void HouseAds::Finish(AdCompletion completion, bool otherUnit) {
    if (!fullScreen_) return;
    std::string unit = fullScreen_->unit;
    if (otherUnit) {
        const auto& others = fullScreen_->kind == AdKind::Rewarded ? config_.interstitialUnits
                                                                   : config_.rewardedUnits;
        unit = others.empty() ? unit + "_other" : others.front();
    }
    history_.push_back({fullScreen_->unit, std::string(AdCompletionName(completion))});
    // Cleared before the answer is delivered, so another loaded ad can be shown at once.
    fullScreen_.reset();
    scripted_.reset();
    if (AdShowListener* listener = std::exchange(showListener_, nullptr))
        Queue(listener,
              [listener, unit, completion] { listener->OnShowComplete(unit, completion); });
}

void HouseAds::Skip() {
    if (fullScreen_ && fullScreen_->Skippable()) Finish(AdCompletion::Skipped);
}

void HouseAds::Close() {
    // Closing counts as completed even before an interstitial's full length: with closeAfter 5 and
    // length 15, closing at 6 seconds is Completed.
    if (fullScreen_ && fullScreen_->Closable()) Finish(AdCompletion::Completed);
}

void HouseAds::Click() {
    if (!fullScreen_ || !showListener_) return;
    AdShowListener* listener = showListener_;
    std::string unit = fullScreen_->unit;
    Queue(listener, [listener, unit] { listener->OnShowClick(unit); });
}

void HouseAds::LoadBanner(const std::string& unit, BannerLoadCallbacks callbacks,
                          const void* owner) {
    auto fail = [&](std::string message) {
        if (callbacks.error) Queue(owner, [error = callbacks.error, message] { error(message); });
    };
    // An unknown unit has no kind, which also compares unequal to Banner, so one test refuses
    // both.
    if (KindOf(unit) != AdKind::Banner) return fail("unknown banner unit " + unit);
    if (init_ != InitState::Ready) return fail("the ad service is not initialized");
    AdScript::Load outcome = AdScript::Load::Ok;
    if (auto& lines = config_.script.loads[AdKind::Banner]; !lines.empty()) {
        outcome = lines.front();
        lines.pop_front();
    }
    if (outcome == AdScript::Load::Error) return fail("the banner failed to load");
    // A scripted no-fill leaves the rotation untouched. Unlike a full-screen ad, a banner gets its
    // creative at load, not at show.
    const AdCreative* creative =
        outcome == AdScript::Load::NoFill ? nullptr : NextCreative(AdKind::Banner);
    if (!creative) return fail("no banner to show");
    banner_ = Present(AdKind::Banner, unit, *creative);
    if (callbacks.loaded) Queue(owner, callbacks.loaded);
}

void HouseAds::ShowBanner(const std::string& unit, BannerShowCallbacks callbacks,
                          const void* owner) {
    if (!banner_ || banner_->unit != unit) return;  // nothing loaded for it
    bannerShown_ = true;
    bannerCallbacks_ = std::move(callbacks);
    bannerOwner_ = owner;
    if (bannerCallbacks_.shown) Queue(owner, bannerCallbacks_.shown);
}

void HouseAds::HideBanner() {
    // Hiding twice gives one answer. The banner and its callbacks are kept for the next
    // ShowBanner.
    if (!bannerShown_) return;
    bannerShown_ = false;
    if (bannerCallbacks_.hidden) Queue(bannerOwner_, bannerCallbacks_.hidden);
}

// Clears the queued answers and the stored pointers alike. An ad on screen stays there and still
// enters the history when it ends, but nobody is told.
void HouseAds::Forget(const void* listener) {
    std::erase_if(answers_, [&](const Answer& a) { return a.owner == listener; });
    std::erase(initListeners_, static_cast<AdInitListener*>(const_cast<void*>(listener)));
    if (showListener_ == listener) showListener_ = nullptr;
    if (bannerOwner_ == listener) {
        bannerOwner_ = nullptr;
        bannerCallbacks_ = {};
    }
}

void HouseAds::Advance(double unscaledSeconds) {
    // Only what was asked before the previous call; answers may ask again (delivered later).
    while (!answers_.empty() && answers_.front().stamp < advances_) {
        // Moved out before the call, because the answer may queue or forget others and so change
        // the queue under a reference to its front.
        Answer a = std::move(answers_.front());
        answers_.pop_front();
        a.call();
    }
    // A request made between frames at count 5 is stamped 5. The next Advance still sees 5 and
    // leaves it, then counts to 6; the one after delivers it. A request made inside an answer gets
    // the count before this step and comes one call later.
    ++advances_;
    if (banner_) banner_->elapsed += unscaledSeconds;
    if (!fullScreen_) return;
    fullScreen_->elapsed += unscaledSeconds;
    if (scripted_) {
        // With 3 frames the count goes 2, 1, 0 and the ad ends on the third call; 0 and 1 both end
        // it on the first. A scripted ad ignores its length here.
        if (--scriptedFramesLeft_ > 0) return;
        switch (scripted_->outcome) {
            case AdScript::Show::Outcome::Complete:
                return Finish(AdCompletion::Completed);
            case AdScript::Show::Outcome::Skip:
                return Finish(AdCompletion::Skipped);
            case AdScript::Show::Outcome::OtherUnit:
                return Finish(AdCompletion::Completed, true);
            case AdScript::Show::Outcome::Error:
                // Not reached: Show refuses a scripted error before anything is on screen.
                return;
        }
    } else if (!config_.interactive && fullScreen_->elapsed + 1e-9 >= fullScreen_->length) {
        // With no player to close it, the ad ends by its length; an interactive one waits for Skip
        // or Close. The 1e-9 absorbs rounding: ten steps of 0.1 sum to just under 1, yet end a
        // one-second ad on the tenth.
        Finish(AdCompletion::Completed);
    }
}

}  // namespace kelp
