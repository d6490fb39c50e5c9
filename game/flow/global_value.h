#pragma once
// One game's settings and the level being played (per engine), the names of the local store's
// keys, and the three currency accessors that create their key on first read.
#include <string>

namespace kelp {

class Engine;

class GlobalValue {
  public:
    explicit GlobalValue(Engine& engine) : engine_(engine) {}
    GlobalValue(const GlobalValue&) = delete;
    GlobalValue& operator=(const GlobalValue&) = delete;

    /// The values of the game running in `engine`.
    static GlobalValue& Of(Engine& engine);

    int worldPlaying = 1;
    int levelPlaying = 1;
    int defaultCoins = 0;
    int defaultSkills = 10;
    bool AdsTestMode = false;
    // Deployment settings; the values are overridden from settings at start-up.
    std::string AndroidGameID = "kelp-android";
    std::string IOSGameID = "kelp-ios";
    std::string RewAndroidUnitAd = "Rewarded_Android";
    std::string RewIOSUnitAd = "Rewarded_iOS";
    std::string InterAndroidUnitAd = "Interstitial_Android";
    std::string InterIOSUnitAd = "Interstitial_iOS";
    std::string GoogleWebAPI = "kelp-web-client";
    int charUnlockable = 10;
    int weapUnlockable = 10;
    int skillUnlockable = 10;

    static inline const std::string StartRewardAdsTimer = "StartRewAdsTimer";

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
    int SavedCoins();
    void SetSavedCoins(int value);
    /// Skill shots; a missing "Bullets" key is first created with defaultSkills.
    int SavedSkillShots();
    void SetSavedSkillShots(int value);
    /// KELP Bucks; a missing "KELPBucks" key is first created with 0.
    int SavedKELPBucks();
    void SetSavedKELPBucks(int value);

    /// "m:ss" for a duration in seconds: minutes unpadded and uncapped, seconds two digits.
    static std::string GetTimeFormat(float timer);
    /// The first maxChars characters (UTF-16 units) followed by "..." when the text is longer.
    static std::string Truncate(const std::string& value, int maxChars);

    /// A prefixed key: prefix directly followed by the decimal number ("WorldUnlocked2").
    static std::string Key(const std::string& prefix, int n) { return prefix + std::to_string(n); }

  private:
    int ReadCreating(const std::string& key, int initial);
    Engine& engine_;
};

}  // namespace kelp
