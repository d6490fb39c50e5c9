/*
 * Pays out once per touch by an object that carries a Player, then switches the coin off instead
 * of destroying it. The object therefore survives for the respawn callback, which can switch it on
 * for another payout.
 */
#include "game/objects/coin.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "game/flow/game_manager.h"
#include "game/flow/sound_manager.h"
#include "game/movement/player.h"

namespace kelp {

// The gold of coin gains: (255, 235, 4) in bytes.
static constexpr Color kCoinGold{1.0f, 0.92156863f, 0.01568627f, 1.0f};

void Coin::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().GetComponent<Player>()) return;
    SoundManager::PlaySfx(engine(), sound, soundVolume);
    GameManager* gm = GameManager::Instance(engine());
    // Without a game manager the coin still sounds, spawns its effect and is used up, but pays
    // nothing.
    if (gm) {
        gm->AddCoin(coinToAdd);
        gm->AddPoint(pointToAdd);
    }
    Vec3 p = transform().position();
    if (Effect) engine().Spawn(Effect, p, transform().rotation());
    // The points decide for both texts: with 25 points and 1 coin they read "25" and "+1", the
    // second one unit right and up.
    if (pointToAdd != 0 && gm) {
        gm->ShowFloatingText(std::to_string(pointToAdd), p.xy(), Color{1, 1, 1, 1});
        gm->ShowFloatingText("+" + std::to_string(coinToAdd), Vec2{p.x + 1, p.y + 1}, kCoinGold);
    }
    gameObject().SetActive(false);
}

void Coin::OnPlayerRespawnInThisCheckPoint(CheckPoint&, IHero&) {
    if (isRespawnCheckPoint) gameObject().SetActive(true);
}

void Coin::Register(Registry& r) {
    r.Register<Coin>("Coin")
        .field("coinToAdd", &Coin::coinToAdd)
        .field("pointToAdd", &Coin::pointToAdd)
        .field("Effect", &Coin::Effect)
        .field("isRespawnCheckPoint", &Coin::isRespawnCheckPoint)
        .field("sound", &Coin::sound)
        .field("soundVolume", &Coin::soundVolume);
}

}  // namespace kelp
