#pragma once
// The menu's claim button: a rewarded video gives a few coins and maybe skill shots, then the
// button stays locked for a cooldown whose start is stored (and copied to the online record),
// so that it holds across restarts and on the account's other devices.
#include <string>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "game/flow/actors.h"
#include "platform/ads/ad_service.h"
#include "platform/clock.h"

namespace kelp {

class UIButton;
class UIText;

class RewardedAdsButton : public Component,
                          public AdLoadListener,
                          public AdShowListener,
                          public IRewardCooldown {
  public:
    Ref<UIButton> _showAdButton;
    Ref<GameObject> authManager;  // the account object (tag "Firebase")
    int maxCoins = 0;
    int maxAmmo = 0;
    Ref<UIText> rewardsDesc;
    Ref<GameObject> rewardsPopup;
    bool rewInCooldown = false;
    float cooldownTimer = 0;
    float maxCooldownTimer = 300;
    std::string rewardAdsTimerStart;
    std::string _adUnitId;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void LoadAd();
    void rewardAdsButton();
    void ShowAd();
    void ShowAdOnCoolDown();
    void CloseRewardsPopup();
    void CalculateElapsedTime() override;
    void SaveTime(const LocalDateTime& time);
    std::string ShowTimer(float currentTimer);

    void OnAdLoaded(const std::string& unit) override;
    void OnAdFailedToLoad(const std::string& unit, AdError error,
                          const std::string& message) override;
    void OnShowFailure(const std::string& unit, AdError error, const std::string& message) override;
    void OnShowStart(const std::string&) override {}
    void OnShowClick(const std::string&) override {}
    void OnShowComplete(const std::string& unit, AdCompletion completion) override;

    /// The claim button's label now ("Claim Now!" or the countdown).
    std::string Label() const;
    bool Interactable() const;

    static void Register(Registry& r);

  private:
    void SetInteractable(bool on);
    void SetLabel(const std::string& text);
    std::string warnedAbout_;  // the unreadable claim time already warned about
};

}  // namespace kelp
