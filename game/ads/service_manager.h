#pragma once
// The older ad entry point. Nothing registers an instance, so the game's requests through it
// are skipped; the working ad paths are the rewarded and interstitial buttons.
#include "engine/core/component.h"

namespace kelp {

class ServiceManager : public Component {
  public:
    static inline ServiceManager* Instance = nullptr;
    void ShowAds() {}
    void HideAds() {}
};

}  // namespace kelp
