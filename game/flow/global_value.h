#pragma once
// Process-wide settings, the names of the local store's keys, the level being played, and the
// three currency accessors that create their key on first read.
#include <string>

namespace kelp {

class GlobalValue {
  public:
    GlobalValue() = delete;

    static inline int worldPlaying = 1;
    static inline int levelPlaying = 1;
    static inline int defaultCoins = 0;
    static inline int defaultSkills = 10;
    static inline bool AdsTestMode = false;
    // Deployment settings; the values are overridden from settings at start-up.
    static inline std::string AndroidGameID = "kelp-android";
    static inline std::string IOSGameID = "kelp-ios";
    static inline std::string RewAndroidUnitAd = "Rewarded_Android";
    static inline std::string RewIOSUnitAd = "Rewarded_iOS";
    static inline std::string InterAndroidUnitAd = "Interstitial_Android";
    static inline std::string InterIOSUnitAd = "Interstitial_iOS";
    static inline const std::string StartRewardAdsTimer = "StartRewAdsTimer";
    static inline std::string GoogleWebAPI = "kelp-web-client";
    static inline int charUnlockable = 10;
    static inline int weapUnlockable = 10;
    static inline int skillUnlockable = 10;

    static inline const std::string Username = "Player_Username";
    static inline const std::string WorldReached = "WorldReached";
    static inline const std::string Coins = "Coins";
    static inline const std::string KELPBucks = "KELPBucks";
    static inline const std::string Lives = "Lives";
    static inline const std::string Points = "Points";
    static inline const std::string Bullets = "Bullets";
    static inline const std::string Character = "Character";
    static inline const std::string Weapon = "Weapon";
    static inline const std::string Skill = "Skill";
    static inline const std::string WorldUnlocked = "WorldUnlocked";
    static inline const std::string ChoosenCharacterID = "choosenCharacterID";
    static inline const std::string ChoosenWeaponID = "choosenWeaponID";
    static inline const std::string ChoosenSkillID = "choosenSkillID";
    static inline const std::string DateAccountCreated = "date_account_created";

    /// Coin balance; a missing "Coins" key is first created with defaultCoins.
    static int SavedCoins();
    static void SetSavedCoins(int value);
    /// Skill shots; a missing "Bullets" key is first created with defaultSkills.
    static int SavedSkillShots();
    static void SetSavedSkillShots(int value);
    /// KELP Bucks; a missing "KELPBucks" key is first created with 0.
    static int SavedKELPBucks();
    static void SetSavedKELPBucks(int value);

    /// "m:ss" for a duration in seconds: minutes unpadded and uncapped, seconds two digits.
    static std::string GetTimeFormat(float timer);
    /// The first maxChars characters (UTF-16 units) followed by "..." when the text is longer.
    static std::string Truncate(const std::string& value, int maxChars);

    /// A prefixed key: prefix directly followed by the decimal number ("WorldUnlocked2").
    static std::string Key(const std::string& prefix, int n) { return prefix + std::to_string(n); }
};

}  // namespace kelp
