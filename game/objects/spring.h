#pragma once
// A spring that throws the player upward when the player lands on it from above.
#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class Animator;

class Spring : public Component {
  public:
    /// Vertical speed given to the player.
    float pushUp = 0;
    AudioClipRef soundEffect;
    float soundEffectVolume = 0.5f;
    /// The player's feet must be more than this above the spring's position.
    float centerOffset = 0.2f;
    Animator* anim = nullptr;

    void Start() override;
    void OnTriggerEnter(Collider& other) override;

    static void Register(Registry& r);
};

}  // namespace kelp
