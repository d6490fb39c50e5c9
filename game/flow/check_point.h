#pragma once
// A respawn position, with the level objects to reset when the player respawns here.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "game/flow/player_respawn_listener.h"

namespace kelp {

class IHero;

class CheckPoint : public Component {
  public:
    std::vector<Ref<IPlayerRespawnListener>> listListener;

    /// Places the player 3 units above this checkpoint and resets its listeners in order.
    void SpawnPlayer(IHero& player);
    void AssignOnjectToCheckPoint(IPlayerRespawnListener* listener);

    static void Register(Registry& r);
};

}  // namespace kelp
