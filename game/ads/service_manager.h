#pragma once
// The older ad entry point: forwards requests by name to the scene objects "AdsController"
// and "RewardedVideo". The game's scenes carry none, so the game manager's requests through it
// are skipped; the working ad paths are the rewarded and interstitial buttons.
#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "game/flow/actors.h"

namespace kelp {

class ServiceManager : public Component, public IAdBanner {
  public:
    Ref<GameObject> adsController;
    Ref<GameObject> rewardedVideo;
    Ref<GameObject> unused;

    static constexpr const char* kAdsControllerName = "AdsController";
    static constexpr const char* kRewardedVideoName = "RewardedVideo";

    /// The ServiceManager of the game running in `engine`, or null.
    static ServiceManager* Instance(Engine& engine);
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void ShowAds() override;
    void HideAds() override;
    void ShowRewardAds();

    static void Register(Registry& r);

  private:
    void Send(const Ref<GameObject>& target, const char* name, const char* op);
};

/// A button's way to the rewarded video through the ServiceManager.
class ServiceCalling : public Component {
  public:
    void WatchVideoAds();
    static void Register(Registry& r) {
        r.Register<ServiceCalling>("ServiceCalling")
            .op("WatchVideoAds", &ServiceCalling::WatchVideoAds);
    }
};

}  // namespace kelp
