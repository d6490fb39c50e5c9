#pragma once
// An animated walker: animator triggers on a hit and on death, and a dead one hops up and falls
// out of the level.
#include <string>

#include "engine/core/object.h"
#include "engine/core/type_registry.h"
#include "game/enemies/enemy_ai.h"

namespace kelp {

class Animator;

class MonsterSimpleAI : public EnemyAI {
  public:
    /// Its object's (or first child's) animator when not set.
    Ref<Animator> animator;
    /// Animator triggers; "n/a" fires none.
    std::string hitEventName = "n/a";
    std::string deadEventName = "n/a";

    void Start() override;
    void Update() override { EnemyAI::Update(); }
    /// Dies at once on the killing hit.
    void HitEvent() override;
    void Dead() override;
    void OnRespawn() override;

    static void Register(Registry& r);
};

}  // namespace kelp
