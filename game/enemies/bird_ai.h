#pragma once
// A flying enemy: it patrols like any enemy (level, with a gravity of 0) until its detector
// notices the player, then flies at the player and hovers close by. A dead bird falls.
#include <string>

#include "engine/core/object.h"
#include "engine/core/type_registry.h"
#include "game/enemies/enemy_ai.h"

namespace kelp {

class Animator;

class BirdAI : public EnemyAI {
  public:
    /// The bird may start chasing.
    bool chasePlayer = true;
    float chaseSpeed = 3;
    /// The chase aims this far above the player's position.
    float offsetPlayerY = 0.5f;
    /// Within this distance of the player the bird hovers still.
    float finishDistance = 0.5f;
    /// Its object's (or first child's) animator when not set.
    Ref<Animator> animator;
    std::string hitEventName = "n/a";
    std::string deadEventName = "n/a";
    bool isChasing = false;
    /// +1 when the bird is right of the player, -1 otherwise.
    float _directionFace = 0;

    void Start() override;
    /// The chase while chasing and acting; the walk of every enemy otherwise.
    void LateUpdate() override;
    void HitEvent() override;
    void Dead() override;
    void OnRespawn() override;

    static void Register(Registry& r);
};

}  // namespace kelp
