#pragma once
// Plays one clip of an item's animator controller on a UI image, looping in unscaled time:
// the shop's previews show the items as the level draws them.
#include <string>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "engine/render/sprite.h"

namespace kelp {

class ShopPreviewAnimation : public Component {
  public:
    AnimatorControllerRef controller;
    /// The clip to play; empty: the controller's first.
    std::string clip;
    /// Seconds of stillness between plays of a clip that does not loop (a slash).
    float pause = 0.6f;

    void OnEnable() override;
    void Update() override;
    static void Register(Registry& r);

  private:
    const AnimationClip* Clip();
    float time_ = 0;
    bool warned_ = false;
};

}  // namespace kelp
