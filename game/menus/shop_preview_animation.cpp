/*
 * Steps a UI image through the frames of one clip. Each Update resolves the clip again through
 * Clip, advances time_ and derives the frame from it, so no frame index is kept between updates.
 */
#include "game/menus/shop_preview_animation.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/widgets.h"

namespace kelp {

void ShopPreviewAnimation::OnEnable() {
    time_ = 0;
}

const AnimationClip* ShopPreviewAnimation::Clip() {
    if (!controller) return nullptr;
    for (const AnimationClip& c : controller->clips)
        if (clip.empty() || c.name == clip) return c.frames.empty() ? nullptr : &c;
    if (!warned_) {
        warned_ = true;
        // Update asks for the clip every frame, so warned_ limits this to one message per
        // component. A clip that is found but has no frames gives null without a message.
        log::Error("Scene data error: preview \"{}\": the controller \"{}\" has no clip \"{}\"",
                   gameObject().name, controller->name, clip);
    }
    return nullptr;
}

void ShopPreviewAnimation::Update() {
    UIImage* image = GetComponent<UIImage>();
    const AnimationClip* c = Clip();
    if (!image || !c || c->fps <= 0) return;
    time_ += engine().time().unscaledDeltaTime;
    const float length = c->length() + (c->loop ? 0 : pause);
    const float t = std::fmod(time_, length);
    std::size_t frame = static_cast<std::size_t>(t * c->fps);
    // Holds the last frame during the pause. With 5 frames at 10 fps, a clip length of 0.5 and a
    // pause of 0.6, t = 0.8 gives frame 8, which becomes 4.
    if (frame >= c->frames.size()) frame = c->frames.size() - 1;
    image->sprite = c->frames[frame];
}

void ShopPreviewAnimation::Register(Registry& r) {
    r.Register<ShopPreviewAnimation>("ShopPreviewAnimation")
        .field("controller", &ShopPreviewAnimation::controller)
        .field("clip", &ShopPreviewAnimation::clip)
        .field("pause", &ShopPreviewAnimation::pause);
}

}  // namespace kelp
