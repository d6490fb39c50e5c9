#pragma once
// The ad service: initialisation, loading and showing interstitial and rewarded ads, and a
// banner. Every answer arrives through a listener at a later frame than its request (the game
// drives the service once a frame with Advance), never inside the call that asked for it, and
// never to a listener that was forgotten.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hosted_service.h"

namespace kelp {

enum class AdError {
    NotInitialized,        // asked before the service was ready
    InitializationFailed,  // the service could not start
    Unsupported,           // this device shows no ads
    InvalidArgument,       // an ad unit the service does not know
    NoFill,                // no creative to show
    NotReady,              // shown before it was loaded
    AlreadyShowing,        // another full-screen ad is on screen
    Internal,              // anything else
};
std::string_view AdErrorName(AdError error);

/// How a full-screen ad ended.
enum class AdCompletion { Skipped = 0, Completed = 1, Unknown = 2 };
std::string_view AdCompletionName(AdCompletion completion);

enum class BannerPosition {
    TopLeft = 0,
    TopCenter = 1,
    TopRight = 2,
    BottomLeft = 3,
    BottomCenter = 4,
    BottomRight = 5,
    Center = 6,
};

enum class AdKind { Interstitial, Rewarded, Banner };
std::string_view AdKindName(AdKind kind);

class AdInitListener {
  public:
    virtual ~AdInitListener() = default;
    virtual void OnInitializationComplete() = 0;
    virtual void OnInitializationFailed(AdError error, const std::string& message) = 0;
};

class AdLoadListener {
  public:
    virtual ~AdLoadListener() = default;
    virtual void OnAdLoaded(const std::string& unit) = 0;
    virtual void OnAdFailedToLoad(const std::string& unit, AdError error,
                                  const std::string& message) = 0;
};

class AdShowListener {
  public:
    virtual ~AdShowListener() = default;
    virtual void OnShowFailure(const std::string& unit, AdError error,
                               const std::string& message) = 0;
    virtual void OnShowStart(const std::string& unit) = 0;
    virtual void OnShowClick(const std::string& unit) = 0;
    virtual void OnShowComplete(const std::string& unit, AdCompletion completion) = 0;
};

struct BannerLoadCallbacks {
    std::function<void()> loaded;
    std::function<void(const std::string& message)> error;
};

struct BannerShowCallbacks {
    std::function<void()> clicked, hidden, shown;
};

/// What the player sees of an ad now: the game's view draws it from this.
struct AdOnScreen {
    AdKind kind = AdKind::Interstitial;
    std::string unit;
    std::string creative;  // the creative's id
    std::string headline;
    std::vector<std::string> frames;  // sprite names, shown in turn
    float framesPerSecond = 4;
    double length = 0;      // seconds the ad runs (rewarded: until the reward is earned)
    double elapsed = 0;     // unscaled seconds since it appeared
    double closeAfter = 0;  // an interstitial's close button appears after this long
    bool testMode = false;
    /// The player may close it now (interstitial after closeAfter, rewarded at its end).
    bool Closable() const;
    /// Rewarded ads can be skipped (without reward) from the start.
    bool Skippable() const { return kind == AdKind::Rewarded && elapsed < length; }
};

/// One full-screen ad that was asked for: its unit and how it ended ("Completed", "Skipped",
/// "Unknown", or "Failed" when it could not be shown).
struct AdShowRecord {
    std::string unit;
    std::string state;
    bool operator==(const AdShowRecord&) const = default;
};

class AdService : public HostedService {
  public:
    virtual bool IsInitialized() const = 0;
    virtual bool IsSupported() const = 0;
    /// Starts the service; the listener hears once. Again after it is ready: nothing, no answer.
    virtual void Initialize(const std::string& gameId, bool testMode, AdInitListener* listener) = 0;
    virtual void Load(const std::string& unit, AdLoadListener* listener) = 0;
    virtual void Show(const std::string& unit, AdShowListener* listener) = 0;

    virtual void SetBannerPosition(BannerPosition position) = 0;
    /// `owner` identifies the caller for Forget.
    virtual void LoadBanner(const std::string& unit, BannerLoadCallbacks callbacks,
                            const void* owner) = 0;
    virtual void ShowBanner(const std::string& unit, BannerShowCallbacks callbacks,
                            const void* owner) = 0;
    /// Hides the banner without destroying it (ShowBanner brings it back).
    virtual void HideBanner() = 0;

    /// Drops every answer still owed to this listener or owner: it is going away.
    virtual void Forget(const void* listener) = 0;

    // Driven by the game once a frame.
    /// Once a frame, after the game's updates: delivers the answers to requests made before the
    /// previous call (so an answer always comes at a later frame than its request) and runs the
    /// ad on screen for `unscaledSeconds`.
    virtual void Advance(double unscaledSeconds) = 0;
    /// The full-screen ad on screen, or null.
    virtual const AdOnScreen* FullScreen() const = 0;
    /// The banner on screen, or null.
    virtual const AdOnScreen* Banner() const = 0;
    virtual BannerPosition bannerPosition() const = 0;
    /// The player's choices on the full-screen ad: skip (a rewarded one, before its end),
    /// close (once Closable), click (opens nothing; the listener hears of it).
    virtual void Skip() = 0;
    virtual void Close() = 0;
    virtual void Click() = 0;
    /// The full-screen ads asked for so far, in order.
    virtual const std::vector<AdShowRecord>& History() const = 0;
};

}  // namespace kelp
