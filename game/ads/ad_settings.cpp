/*
 * Reads ad settings from the "ads" object of a list of settings files and copies some of them into
 * the game's global values. The files are read in the given order, so a later file wins key by
 * key. A value of the wrong kind or range adds a warning and leaves the setting as it was. ApplyTo
 * has to run after the reading, since it copies the values as they stand.
 */
#include "game/ads/ad_settings.h"

#include "engine/core/engine.h"
#include "engine/core/text_file.h"
#include "game/flow/global_value.h"

namespace kelp {

void AdSettings::Read(const nlohmann::json& ads, const std::string& where,
                      std::vector<std::string>& warnings) {
    if (!ads.is_object()) {
        warnings.push_back(where + ": \"ads\" is not an object; it is ignored");
        return;
    }
    struct Text {
        const char* name;
        std::string AdSettings::*field;
    };
    // Each row ties a key to its member, so the loop below checks all the text settings in one way
    // and a new one needs only a row.
    static const Text texts[] = {
        {"androidGameId", &AdSettings::androidGameId},
        {"iosGameId", &AdSettings::iosGameId},
        {"interstitialAndroid", &AdSettings::interstitialAndroid},
        {"interstitialIos", &AdSettings::interstitialIos},
        {"rewardedAndroid", &AdSettings::rewardedAndroid},
        {"rewardedIos", &AdSettings::rewardedIos},
        {"bannerAndroid", &AdSettings::bannerAndroid},
        {"bannerIos", &AdSettings::bannerIos},
    };
    for (auto it = ads.begin(); it != ads.end(); ++it) {
        const std::string& key = it.key();
        const auto& v = it.value();
        auto bad = [&](const char* what) {
            warnings.push_back(where + ": ads." + key + " needs " + what + "; it is ignored");
        };
        bool known = false;
        for (const auto& t : texts) {
            if (key != t.name) continue;
            // Set even when the value is refused, so that the key does not also get the warning
            // for unknown settings.
            known = true;
            // The limit counts bytes, not characters: 22 characters of three bytes each make 66
            // and are refused.
            if (v.is_string() && !v.get<std::string>().empty() && v.get<std::string>().size() <= 64)
                this->*t.field = v.get<std::string>();
            else
                bad("a text of 1 to 64 bytes");
        }
        if (known) continue;
        if (key == "testMode" || key == "supported") {
            if (v.is_boolean())
                (key == "testMode" ? testMode : supported) = v.get<bool>();
            else
                bad("true or false");
        } else if (key == "device") {
            // Comparing JSON with a literal is simply false for a number or an object, so no type
            // check is needed first.
            if (v == "android" || v == "ios")
                device = v.get<std::string>();
            else
                bad("\"android\" or \"ios\"");
        } else if (key == "interstitialCloseAfter") {
            // The type is tested first because get<double> throws on a text. Both 0 and 60 are
            // accepted.
            if (v.is_number() && v.get<double>() >= 0 && v.get<double>() <= 60)
                interstitialCloseAfter = v.get<double>();
            else
                bad("a number of seconds from 0 to 60");
        } else {
            warnings.push_back(where + ": \"ads." + key + "\" is not an ad setting; it is ignored");
        }
    }
}

void AdSettings::ReadFiles(const std::vector<std::string>& paths,
                           std::vector<std::string>& warnings) {
    for (const auto& path : paths) {
        // Reads at most 1,048,576 bytes.
        TextFile file = ReadTextFile(path, {.maxBytes = std::size_t{1} << 20});
        if (!file.ok()) continue;  // no file, no overrides; the settings reader reports faults
        auto doc = nlohmann::json::parse(file.text, nullptr, false);
        if (doc.is_discarded() || !doc.is_object()) continue;  // the settings reader says so
        // A file without an "ads" entry changes nothing and gives no warning.
        if (auto ads = doc.find("ads"); ads != doc.end()) Read(*ads, path, warnings);
    }
}

// The banner ids, the device, the supported flag and the close delay are not copied; they stay in
// this object.
void AdSettings::ApplyTo(GlobalValue& values) const {
    values.AndroidGameID = androidGameId;
    values.IOSGameID = iosGameId;
    values.InterAndroidUnitAd = interstitialAndroid;
    values.InterIOSUnitAd = interstitialIos;
    values.RewAndroidUnitAd = rewardedAndroid;
    values.RewIOSUnitAd = rewardedIos;
    values.AdsTestMode = testMode;
}

AdSettings& AdSettings::Of(Engine& engine) {
    return engine.slots().Get<AdSettings>();
}

}  // namespace kelp
