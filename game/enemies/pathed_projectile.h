#pragma once
// A shot that flies to a point in the level (following it if it moves) and vanishes there. It
// hurts through a GiveDamageToPlayer on the same object; it may be shot down when `canBeKill`.
#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/object_template.h"
#include "engine/core/type_registry.h"
#include "game/combat/i_can_take_damage.h"

namespace kelp {

class PathedProjectile : public Component, public ICanTakeDamage {
  public:
    Ref<GameObject> _destination;
    float _speed = 0;
    bool canBeKill = false;
    TemplateRef DestroyEffect;
    int pointToGivePlayer = 0;
    AudioClipRef soundDestroy;
    float soundDestroyVolume = 0.5f;

    /// Where to fly and how fast (world units per second); set by the spawner.
    void Initalize(GameObject* destination, float speed);

    void Update() override;
    /// Destroyed when `canBeKill`; pays the player's shooter. Damage and force are ignored.
    void TakeDamage(float damage, Vec2 force, GameObject* instigator) override;

    bool ended() const { return ended_; }

    static void Register(Registry& r);

  private:
    void End();
    // Removal waits for the flush; until then a second hit or the arrival must not count.
    bool ended_ = false;
};

}  // namespace kelp
