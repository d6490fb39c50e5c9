/*
 * Keeps the state of an ad service in memory: the configuration, the loaded units, the ad on
 * screen, the banner and the record of past shows. Requests come in with a listener or callbacks,
 * and a call owed to one of them can be held as an Answer with its owner and a stamp. Time is
 * handed in by the caller through Advance. What is on screen is read back through FullScreen and
 * Banner.
 */
#pragma once
// The game's own ads: house creatives shown by the game itself, with no ad network. The
// embedded default of the ad slot; outcomes can be scripted for runs without a player.
#include <deque>
#include <functional>
#include <map>
#include <optional>

#include "platform/ads/ad_creatives.h"
#include "platform/ads/ad_script.h"
#include "platform/ads/ad_service.h"

namespace kelp {

struct HouseAdsConfig {
    bool supported = true;
    /// A player closes and skips the ads; otherwise they run their length and complete.
    bool interactive = false;
    double interstitialCloseAfter = 3;
    std::vector<std::string> interstitialUnits, rewardedUnits, bannerUnits;
    std::vector<AdCreative> creatives;
    AdScript script;
};

class HouseAds final : public AdService {
  public:
    explicit HouseAds(HouseAdsConfig config = {});
    std::string_view kind() const override { return "embedded"; }

    /// Replaces the creatives (a server's set); the next ads are drawn from these.
    void SetCreatives(std::vector<AdCreative> creatives);
    const HouseAdsConfig& config() const { return config_; }

    // Starting still counts as not initialized.
    bool IsInitialized() const override { return init_ == InitState::Ready; }
    bool IsSupported() const override { return config_.supported; }
    void Initialize(const std::string& gameId, bool testMode, AdInitListener* listener) override;
    void Load(const std::string& unit, AdLoadListener* listener) override;
    void Show(const std::string& unit, AdShowListener* listener) override;
    void SetBannerPosition(BannerPosition position) override { bannerPosition_ = position; }
    void LoadBanner(const std::string& unit, BannerLoadCallbacks callbacks,
                    const void* owner) override;
    void ShowBanner(const std::string& unit, BannerShowCallbacks callbacks,
                    const void* owner) override;
    void HideBanner() override;
    void Forget(const void* listener) override;
    void Advance(double unscaledSeconds) override;
    // Points into the member itself, so the pointer must not be kept past the moment the ad is
    // cleared or replaced.
    const AdOnScreen* FullScreen() const override { return fullScreen_ ? &*fullScreen_ : nullptr; }
    // Goes by bannerShown_, so a banner that is held but hidden reads as null. bannerShown_ may be
    // true only while banner_ has a value, since an empty optional must not be dereferenced.
    const AdOnScreen* Banner() const override { return bannerShown_ ? &*banner_ : nullptr; }
    BannerPosition bannerPosition() const override { return bannerPosition_; }
    void Skip() override;
    void Close() override;
    void Click() override;
    const std::vector<AdShowRecord>& History() const override { return history_; }

  private:
    enum class InitState { None, Starting, Ready };
    struct Answer {
        uint64_t stamp;
        // A bare address: it can tell whose call this is, but nothing can be called through it.
        const void* owner;
        std::function<void()> call;
    };
    std::optional<AdKind> KindOf(const std::string& unit) const;
    const AdCreative* NextCreative(AdKind kind);
    AdOnScreen Present(AdKind kind, const std::string& unit, const AdCreative& creative) const;
    void Queue(const void* owner, std::function<void()> call);
    void Finish(AdCompletion completion, bool otherUnit = false);

    HouseAdsConfig config_;
    InitState init_ = InitState::None;
    bool testMode_ = false;
    std::vector<AdInitListener*> initListeners_;
    std::deque<Answer> answers_;
    uint64_t advances_ = 0;
    std::map<std::string, bool> loaded_;
    std::map<AdKind, size_t> turn_;

    // Held apart from banner_, so a full-screen ad and a banner can exist together, but not two
    // full-screen ads.
    std::optional<AdOnScreen> fullScreen_;
    // Not owned, like the pointers in initListeners_: a listener has to stay alive while it is
    // held here.
    AdShowListener* showListener_ = nullptr;
    std::optional<AdScript::Show> scripted_;
    int scriptedFramesLeft_ = 0;
    std::vector<AdShowRecord> history_;

    BannerPosition bannerPosition_ = BannerPosition::BottomCenter;
    std::optional<AdOnScreen> banner_;
    bool bannerShown_ = false;
    BannerShowCallbacks bannerCallbacks_;
    const void* bannerOwner_ = nullptr;
};

}  // namespace kelp
