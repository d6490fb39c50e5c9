#pragma once
// One piece of a broken block: flung out spinning, it passes through everything for a moment,
// then collides with the level, and after its time fades out and removes itself.
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"

namespace kelp {

class BoxCollider2D;
class Rigidbody2D;
class SpriteRenderer;

class BlockDestroyEffect : public Component {
  public:
    /// Per-axis bounds of the launch velocity.
    Vec2 forceMin{};
    Vec2 forceMax{};
    /// Seconds before the piece starts fading.
    float timeToLive = 2.0f;
    Rigidbody2D* rig = nullptr;
    BoxCollider2D* col = nullptr;
    SpriteRenderer* rend = nullptr;
    Color color{};
    float alpha = 1.0f;
    /// Seconds before the piece starts colliding, so that it clears the block it came from.
    float delayToCollision = 0.3f;

    void Start() override;
    void Update() override;

    static void Register(Registry& r);
};

}  // namespace kelp
