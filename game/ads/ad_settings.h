#pragma once
// The ad settings of one game: the ad service's game ids and ad units, test mode, the kind of
// device and whether it shows ads at all. Shipped in content/settings.json ("ads"), and a
// player's settings.json may override any of them.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kelp {

class Engine;
class GlobalValue;

struct AdSettings {
    std::string androidGameId = "kelp-android";
    std::string iosGameId = "kelp-ios";
    std::string interstitialAndroid = "Interstitial_Android";
    std::string interstitialIos = "Interstitial_iOS";
    std::string rewardedAndroid = "Rewarded_Android";
    std::string rewardedIos = "Rewarded_iOS";
    std::string bannerAndroid = "Banner_Android";
    std::string bannerIos = "Banner_iOS";
    bool testMode = false;
    std::string device = "android";  // "android" or "ios"
    bool supported = true;
    double interstitialCloseAfter = 3;  // seconds before an interstitial can be closed

    bool ios() const { return device == "ios"; }

    /// Takes the fields that `ads` (the "ads" object of a settings file) names; a field of the
    /// wrong type or an unknown name is a warning naming it, and the rest still applies.
    void Read(const nlohmann::json& ads, const std::string& where,
              std::vector<std::string>& warnings);
    /// Reads the "ads" object of each file in turn (a missing file or section is no warning).
    void ReadFiles(const std::vector<std::string>& paths, std::vector<std::string>& warnings);
    /// Copies the game ids, units and test mode into the game's values.
    void ApplyTo(GlobalValue& values) const;

    /// The settings of the game running in `engine`.
    static AdSettings& Of(Engine& engine);
};

}  // namespace kelp
