#pragma once
// The older ad entry point. Nothing registers an instance, so the game's requests through it
// are skipped; the working ad paths are the rewarded and interstitial buttons.
#include "engine/core/component.h"
#include "game/flow/actors.h"

namespace kelp {

class ServiceManager : public Component, public IAdBanner {
  public:
    /// The ServiceManager of the game running in `engine`, or null.
    static ServiceManager* Instance(Engine& engine);
    void Awake() override;
    void OnDestroy() override;
    void ShowAds() override {}
    void HideAds() override {}
};

}  // namespace kelp
