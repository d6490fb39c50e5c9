#pragma once
// A snail: the hit that leaves it one hit from death sends it into its shell, where it stays
// still for `timeBackToAlive` seconds and comes out whole again; a hit inside the shell kills it.
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"
#include "game/enemies/enemy_ai.h"

namespace kelp {

class Animator;

class MonsterSnail : public EnemyAI {
  public:
    /// Uses the bool "hit" and the trigger "shake". Its object's (or first child's) animator
    /// when not set.
    Ref<Animator> anim;
    float timeBackToAlive = 3;

    /// Counts hits, whatever the level data says.
    void Start() override;
    void HitEvent() override;
    void Dead() override;
    void OnRespawn() override;

    /// In the shell: still for `time` - 1 seconds, shaking for the last one, then whole again.
    Routine BackToAliveCo(float time);

    static void Register(Registry& r);

  private:
    void GoIntoShell();
};

}  // namespace kelp
