#pragma once
// A monster hanging still (its body kinematic) on a springy line from a point above; its
// detector lets it drop and swing on the spring. Any hit kills it: the line snaps and the body
// is thrown up and falls.
#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/object_template.h"
#include "engine/core/type_registry.h"
#include "game/combat/i_can_take_damage.h"
#include "game/flow/player_respawn_listener.h"

namespace kelp {

class LineRenderer;
class Rigidbody2D;
class SpringJoint2D;

class MonsterIV : public Component, public ICanTakeDamage, public IPlayerRespawnListener {
  public:
    AudioClipRef soundDead;
    TemplateRef deadFx;
    int scoreRewarded = 200;
    /// Where the line hangs from. When not set, the object "Line Point" beside the monster (a
    /// child of the monster's parent).
    Ref<GameObject> linePoint;
    LineRenderer* line = nullptr;
    Vec3 oldPosition{};
    SpringJoint2D* springJoint = nullptr;
    Rigidbody2D* rig = nullptr;

    /// Finds its line, spring and body on creation. While the body hangs kinematic the physics
    /// keeps the spring out of the world; it pulls once the body is let fall.
    void Awake() override;
    /// Remembers where it hangs. A spring tied to no body is tied to `linePoint`, so that the
    /// monster can hang anywhere in a level.
    void Start() override;
    /// The line from `linePoint` to the monster.
    void Update() override;
    void TakeDamage(float damage, Vec2 force, GameObject* instigator) override;
    void Dead();
    /// Back to its start, hanging still again.
    void OnPlayerRespawnInThisCheckPoint(CheckPoint& checkpoint, IHero& player) override;

    static void Register(Registry& r);
};

}  // namespace kelp
