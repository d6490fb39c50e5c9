/*
 * Pays points once to an object that carries a Player, shows the amount at the item's place and
 * switches the item off, to be switched on again by the respawn callback.
 */
#include "game/objects/item_add_point.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "game/flow/game_manager.h"
#include "game/flow/sound_manager.h"
#include "game/movement/player.h"

namespace kelp {

void ItemAddPoint::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().GetComponent<Player>()) return;
    Vec3 p = transform().position();
    // Only the text and the points need the manager; effect, sound and switching off happen
    // without it too.
    if (GameManager* gm = GameManager::Instance(engine())) {
        // Shown whatever the amount: 50 reads "+50" and 0 reads "+0".
        gm->ShowFloatingText("+" + std::to_string(pointToAdd), p.xy(), Color{1, 1, 1, 1});
        gm->AddPoint(pointToAdd);
    }
    if (PointEffect) engine().Spawn(PointEffect, p);
    SoundManager::PlaySfx(engine(), soundEffect, soundEffectVolume);
    gameObject().SetActive(false);
}

void ItemAddPoint::OnPlayerRespawnInThisCheckPoint(CheckPoint&, IHero&) {
    gameObject().SetActive(true);
}

void ItemAddPoint::Register(Registry& r) {
    r.Register<ItemAddPoint>("ItemAddPoint")
        .field("pointToAdd", &ItemAddPoint::pointToAdd)
        .field("PointEffect", &ItemAddPoint::PointEffect)
        .field("soundEffect", &ItemAddPoint::soundEffect)
        .field("soundEffectVolume", &ItemAddPoint::soundEffectVolume);
}

}  // namespace kelp
