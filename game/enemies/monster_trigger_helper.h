#pragma once
// Keeps a group of monsters switched off until the player walks into its area. The group is
// switched off 0.1 s after start (so that the level still finds the monsters as respawn
// listeners) and again 0.1 s after every respawn here (after the monsters' own respawns have
// switched them on).
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"
#include "game/flow/player_respawn_listener.h"

namespace kelp {

class MonsterTriggerHelper : public Component, public IPlayerRespawnListener {
  public:
    std::vector<Ref<GameObject>> Monsters;

    void Start() override;
    void OnTriggerEnter(Collider& other) override;
    void OnPlayerRespawnInThisCheckPoint(CheckPoint& checkpoint, IHero& player) override;
    Routine SwitchOffAfter(float delay);

    static void Register(Registry& r);
};

}  // namespace kelp
