#pragma once
// What the level's flow asks of the pieces above it: the hero, the camera, the hero's skill
// launcher, the floating text, the account and the ads. Flow sits at the bottom of the game's
// folders and reaches them only through these; they implement them.
#include <string>

#include "engine/core/math.h"
#include "engine/core/object_template.h"
#include "engine/render/sprite.h"

namespace kelp {

/// The player character as the flow drives it.
class IHero {
  public:
    virtual ~IHero() = default;
    /// Dies at once (the level's single path to death goes through LevelManager.KillPlayer).
    virtual void Kill() = 0;
    /// Stands at `position`, alive and playing again.
    virtual void RespawnAt(Vec2 position) = 0;
    /// Stops playing: the level is finished.
    virtual void GameFinish() = 0;
    /// Alive and in play (not dead, not finished).
    virtual bool IsPlaying() const = 0;
};

/// The camera that follows the hero.
class IFollowCamera {
  public:
    virtual ~IFollowCamera() = default;
    virtual void SetFollowing(bool on) = 0;
};

/// What the equipped skill shoots.
class ISkillLauncher {
  public:
    virtual ~ISkillLauncher() = default;
    virtual void SetSkillProjectile(const TemplateRef& projectile) = 0;
};

/// A short-lived text shown on the HUD.
class ITextPopup {
  public:
    virtual ~ITextPopup() = default;
    virtual void SetText(const std::string& text, Color color, const FontRef& font) = 0;
};

/// The account object's copy of the progress to the online record.
class IProgressSaver {
  public:
    virtual ~IProgressSaver() = default;
    virtual void SaveDataButton() = 0;
};

/// The claim button's cooldown, recomputed when the account object has loaded a claim time.
class IRewardCooldown {
  public:
    virtual ~IRewardCooldown() = default;
    virtual void CalculateElapsedTime() = 0;
};

/// Where the claim button registers itself with the account object.
class IRewardCooldownHost {
  public:
    virtual ~IRewardCooldownHost() = default;
    virtual void SetRewardedAdsScript(IRewardCooldown* script) = 0;
    virtual IRewardCooldown* RewardedAdsScript() const = 0;
};

/// The interstitial ads' count of finished plays.
class IPlayCounter {
  public:
    virtual ~IPlayCounter() = default;
    virtual void addAdsCounter() = 0;
};

/// The older ad entry point.
class IAdBanner {
  public:
    virtual ~IAdBanner() = default;
    virtual void ShowAds() = 0;
    virtual void HideAds() = 0;
};

}  // namespace kelp
