/*
 * Adds the rendering components to a registry by calling the Register function that each of the
 * four types provides.
 */
#include "engine/render/render_types.h"

#include "engine/render/animator.h"
#include "engine/render/camera.h"
#include "engine/render/line_renderer.h"
#include "engine/render/sprite_renderer.h"

namespace kelp {

void RegisterRenderTypes(Registry& r) {
    SpriteRenderer::Register(r);
    LineRenderer::Register(r);
    Animator::Register(r);
    Camera::Register(r);
}

}  // namespace kelp
