/*
 * Tracks the height from frame to frame to choose which way up the picture stands, and switches
 * the object off, rather than destroying it, so that a respawn can bring it back.
 */
#include "game/enemies/fire_ball_ai.h"

#include "engine/core/game_object.h"
#include "game/combat/projectile.h"

namespace kelp {

void FireBallAI::Start() {
    oldY = transform().position().y;
}

void FireBallAI::Update() {
    const float y = transform().position().y;
    // Upright while rising; upside down while falling or still.
    transform().localScale = y > oldY ? Vec3{1, 1, 1} : Vec3{1, -1, 1};
    oldY = y;
}

void FireBallAI::TakeDamage(float, Vec2, GameObject* instigator) {
    if (isKillByProjectile && instigator && instigator->GetComponent<Projectile>())
        gameObject().SetActive(false);
}

void FireBallAI::OnPlayerRespawnInThisCheckPoint(CheckPoint&, IHero&) {
    // Taken afresh, so the next Update does not compare with a height from before the respawn.
    oldY = transform().position().y;
    gameObject().SetActive(true);
}

void FireBallAI::Register(Registry& r) {
    r.Register<FireBallAI>("FireBallAI")
        .field("isKillByProjectile", &FireBallAI::isKillByProjectile);
}

}  // namespace kelp
