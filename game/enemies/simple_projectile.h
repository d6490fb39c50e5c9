#pragma once
// A shot that flies straight along its launch direction until it hits something in its layers,
// is shot down or runs out of time.
#include "engine/audio/audio_clip.h"
#include "engine/core/object_template.h"
#include "engine/core/type_registry.h"
#include "game/combat/i_can_take_damage.h"
#include "game/combat/projectile.h"

namespace kelp {

class SimpleProjectile : public Projectile, public ICanTakeDamage {
  public:
    int Damage = 0;
    TemplateRef DestroyEffect;
    int pointToGivePlayer = 0;
    /// Seconds left; the shot ends when it reaches 0.
    float timeToLive = 0;
    AudioClipRef soundHitEnemy;
    float soundHitEnemyVolume = 0.5f;
    AudioClipRef soundHitNothing;
    float soundHitNothingVolume = 0.5f;

    void Update() override;
    /// Shot down: pays the player's shooter, then ends. Damage and force are ignored.
    void TakeDamage(float damage, Vec2 force, GameObject* instigator) override;
    /// Spawns the end effect and removes the shot.
    void DestroyProjectile();

    /// True once the shot has ended (it is removed at the end of the frame).
    bool ended() const { return ended_; }

    static void Register(Registry& r);

  protected:
    void OnCollideTakeDamage(Collider& other, ICanTakeDamage& target) override;
    void OnCollideOther(Collider& other) override;

  private:
    // A shot that ended this frame is still in the world until the flush; it must not hit
    // or pay again.
    bool ended_ = false;
};

}  // namespace kelp
