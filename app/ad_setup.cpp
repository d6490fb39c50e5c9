/*
 * Sets up advertising for one engine and reports on it afterwards. InstallAds loads the ad
 * settings and applies them to the engine's global values; then, unless a service was given, it
 * builds a HouseAds from those settings, the creatives and an optional outcome script and puts it
 * in the engine's services. AdsReport reads that same slot, so it relies on the ads being
 * installed first. InstallFrameClock is independent of the ads: it ties the game's time to the
 * simulation frames.
 */
#include "app/ad_setup.h"

#include <memory>

#include "app/game_environment.h"
#include "app/server_creatives.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/text_file.h"
#include "game/ads/ad_settings.h"
#include "game/ads/rewarded_ads_button.h"
#include "game/flow/game_context.h"
#include "game/flow/global_value.h"
#include "platform/ads/house_ads.h"

namespace kelp {

namespace {

// Tells the time from the engine's frame count, not the system clock, so two runs with the same
// start read the same time at the same frame. It holds a reference to the engine and must not
// outlive it.
class FrameClock final : public Clock {
  public:
    FrameClock(Engine& engine, LocalDateTime start) : engine_(engine), start_(start) {}
    LocalDateTime Now() override {
        LocalDateTime t = start_;
        const GameTime& time = engine_.time();
        // Multiplies the total count instead of adding up steps, so rounding does not build up.
        // With a frame length of 1/60 s, frame 90 lies 1.5 * kTicksPerSecond ticks after the
        // start; the cast drops any fraction of a tick.
        t.ticks += static_cast<int64_t>(static_cast<double>(time.frameCount) * time.frameLength *
                                        kTicksPerSecond);
        return t;
    }

  private:
    Engine& engine_;
    LocalDateTime start_;
};

// Engine slot that owns the clock, since SetGameClock is handed just a reference.
struct FrameClockSlot {
    std::unique_ptr<FrameClock> clock;
};

std::vector<AdCreative> ShippedCreatives(const std::string& contentDir) {
    const std::string path = contentDir + "/ads/ads.json";
    TextFile file = ReadTextFile(path, {.maxBytes = kMaxCreativesBytes});
    std::vector<AdCreative> creatives;
    std::string error;
    if (!file.ok()) {
        // A missing file passes without a log line; other read failures are logged. Either way the
        // list stays empty and the run goes on.
        if (file.failure != TextFile::Failure::Missing) log::Error("Ads: {}", file.error);
    } else if (!ParseAdCreatives(file.text, creatives, error)) {
        log::Error("Ads: {}: {}", path, error);
    }
    return creatives;
}

}  // namespace

bool InstallAds(Engine& engine, const GameEnvironment& environment, const std::string& contentDir,
                bool serviceGiven, std::string& error) {
    AdSettings& settings = AdSettings::Of(engine);
    std::vector<std::string> warnings;
    std::vector<std::string> files{contentDir + "/settings.json"};
    if (!environment.settingsPath.empty()) files.push_back(environment.settingsPath);
    settings.ReadFiles(files, warnings);
    for (const auto& w : warnings) log::Warn("{}", w);
    settings.ApplyTo(GlobalValue::Of(engine));
    // The settings above apply in both cases; a given service skips the script and the shipped
    // creatives.
    if (serviceGiven) return true;

    HouseAdsConfig config;
    config.supported = settings.supported;
    // A script turns interaction off even when the environment asks for it.
    config.interactive = environment.interactiveAds && environment.adScriptFile.empty();
    config.interstitialCloseAfter = settings.interstitialCloseAfter;
    config.interstitialUnits = {settings.interstitialAndroid, settings.interstitialIos};
    config.rewardedUnits = {settings.rewardedAndroid, settings.rewardedIos};
    config.bannerUnits = {settings.bannerAndroid, settings.bannerIos};
    config.creatives = ShippedCreatives(contentDir);
    if (!environment.adScriptFile.empty()) {
        TextFile file = ReadTextFile(environment.adScriptFile, {.maxBytes = kMaxAdScriptBytes});
        if (!file.ok()) {
            error = "cannot read the ad outcomes: " + file.error;
            return false;
        }
        std::string why;
        if (!ParseAdScript(file.text, config.script, why)) {
            error = "the ad outcomes " + environment.adScriptFile + ", " + why;
            return false;
        }
    }
    auto house = std::make_shared<HouseAds>(std::move(config));
    Services(engine).ads = house;
    // Over http the server's set comes first, once it has answered.
    if (!environment.serverUrl.empty()) FetchServerCreatives(engine, house, environment.serverUrl);
    return true;
}

void InstallFrameClock(Engine& engine, const LocalDateTime& start) {
    auto& slot = engine.slots().Get<FrameClockSlot>();
    // On a second call this destroys the previous clock, so the game clock must be pointed at the
    // new one straight after.
    slot.clock = std::make_unique<FrameClock>(engine, start);
    SetGameClock(engine, *slot.clock);
}

// Parts that do not exist become null instead of being left out, so a reader finds the same keys
// in each report.
nlohmann::json AdsReport(Engine& engine) {
    AdService& ads = *Services(engine).ads;
    nlohmann::json report;
    report["initialized"] = ads.IsInitialized();
    if (auto* claim = engine.FindObjectOfType<RewardedAdsButton>()) {
        report["rewardLabel"] = claim->Label();
        report["rewardInteractable"] = claim->Interactable();
    } else {
        report["rewardLabel"] = nullptr;
        report["rewardInteractable"] = nullptr;
    }
    if (const AdOnScreen* banner = ads.Banner())
        report["banner"] = {{"unit", banner->unit},
                            {"position", static_cast<int>(ads.bannerPosition())}};
    else
        report["banner"] = nullptr;
    if (const AdOnScreen* ad = ads.FullScreen())
        report["onScreen"] = {{"unit", ad->unit}, {"kind", std::string(AdKindName(ad->kind))}};
    else
        report["onScreen"] = nullptr;
    report["shown"] = nlohmann::json::array();
    for (const auto& s : ads.History())
        report["shown"].push_back({{"unit", s.unit}, {"state", s.state}});
    return report;
}

}  // namespace kelp
