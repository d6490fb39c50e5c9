#pragma once
// Runs the ad service once a frame and shows what it has on screen: a full-screen ad over
// everything (which holds game time and takes the input while it is up) and the banner strip.
// One per game, on a persistent object made by Ads(engine) on first use.
#include "engine/core/component.h"
#include "platform/ads/ad_service.h"

namespace kelp {

class AdPresenter : public Component {
  public:
    void LateUpdate() override;
    void OnDestroy() override;

    // Where the full-screen ad's buttons are (logical screen, origin bottom left).
    struct Box {
        float x, y, w, h;
        bool Contains(float px, float py) const {
            return px >= x && px <= x + w && py >= y && py <= y + h;
        }
    };
    static constexpr Box kSkipBox{16, 14, 72, 22};
    static constexpr Box kCloseBox{392, 14, 72, 22};

  private:
    void HandleInput(AdService& ads);
    void DrawFullScreen(const AdOnScreen& ad);
    void DrawBanner(const AdOnScreen& ad, BannerPosition position);
    bool holding_ = false;
};

/// The ad service of the game running in `engine`, its presenter made if need be.
AdService& Ads(Engine& engine);

}  // namespace kelp
