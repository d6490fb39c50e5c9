/*
 * Respawns the hero above the checkpoint, then notifies the registered listeners, which therefore
 * find the hero already in place.
 */
#include "game/flow/check_point.h"

#include "game/flow/actors.h"

namespace kelp {

void CheckPoint::SpawnPlayer(IHero& player) {
    Vec3 p = transform().position();
    player.RespawnAt(Vec2{p.x, p.y + 3});
    // Going by index and reading the size each time keeps the loop valid if a listener adds
    // another during its callback.
    for (std::size_t i = 0; i < listListener.size(); ++i)
        if (IPlayerRespawnListener* l = listListener[i].get())
            l->OnPlayerRespawnInThisCheckPoint(*this, player);
}

void CheckPoint::AssignOnjectToCheckPoint(IPlayerRespawnListener* listener) {
    listListener.emplace_back(listener);
}

void CheckPoint::Register(Registry& r) {
    r.Register<CheckPoint>("CheckPoint");
}

}  // namespace kelp
