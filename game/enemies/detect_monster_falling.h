#pragma once
// The trigger that lets a hanging monster drop when an object tagged "Player" enters it, on
// every entry.
#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"

namespace kelp {

class Rigidbody2D;

class DetectMonsterFalling : public Component {
  public:
    /// The body it releases; when not set, the body of the first MonsterIV in its parent's tree.
    Ref<Rigidbody2D> monsterIV;
    AudioClipRef soundShowUp;

    void Start() override;
    void OnTriggerEnter(Collider& other) override;

    static void Register(Registry& r);
};

}  // namespace kelp
