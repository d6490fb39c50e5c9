#include "game/enemies/give_damage_to_player.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "game/combat/i_can_take_damage.h"
#include "game/enemies/rate_clock.h"
#include "game/movement/player.h"

namespace kelp {

void GiveDamageToPlayer::OnTriggerStay(Collider& other) {
    // A carrier removed by an earlier hit this frame is gone already as far as play goes.
    if (gameObject().markedForRemoval()) return;
    Player* player = other.gameObject().GetComponent<Player>();
    if (!player || !player->isPlaying) return;

    const double now = engine().time().time;
    if (!RateElapsed(now, nextDamage, rateDamage)) return;
    nextDamage = static_cast<float>(now);  // a stomp starts a new interval too

    const Vec3 playerPos = player->transform().position();
    const Vec3 ownPos = transform().position();
    if (canBeKillOnHead && playerPos.y > ownPos.y) {
        player->SetForce(pushPlayer);
        if (auto* self = gameObject().GetComponent<ICanTakeDamage>())
            self->TakeDamage(damageOnHead, Vec2{0, 0}, &gameObject());
        return;
    }
    if (DamageToPlayer == 0) return;

    // Away from the carrier at 10..15 horizontally; the vertical motion reversed at 5..15
    // (standing still counts as moving up, so the push goes down).
    const float dx = playerPos.x - ownPos.x;
    const Vec3 v = player->velocity;
    const Vec2 knock{Sign(dx) * std::clamp(std::fabs(v.x), 10.0f, 15.0f),
                     -Sign(v.y) * std::clamp(std::fabs(v.y), 5.0f, 15.0f)};
    player->SetForce(knock);
    // Zero force: the knock-back above is the only one.
    player->TakeDamage(static_cast<float>(DamageToPlayer), Vec2{0, 0}, &gameObject());

    if (isDestroyWhenHitPlayer) {
        if (DestroyFx) engine().Spawn(DestroyFx, ownPos);
        engine().Destroy(&gameObject());
    }
}

void GiveDamageToPlayer::Register(Registry& r) {
    r.Register<GiveDamageToPlayer>("GiveDamageToPlayer")
        .field("isDestroyWhenHitPlayer", &GiveDamageToPlayer::isDestroyWhenHitPlayer)
        .field("DestroyFx", &GiveDamageToPlayer::DestroyFx)
        .field("DamageToPlayer", &GiveDamageToPlayer::DamageToPlayer)
        .field("rateDamage", &GiveDamageToPlayer::rateDamage)
        .field("pushPlayer", &GiveDamageToPlayer::pushPlayer)
        .field("nextDamage", &GiveDamageToPlayer::nextDamage)
        .field("canBeKillOnHead", &GiveDamageToPlayer::canBeKillOnHead)
        .field("damageOnHead", &GiveDamageToPlayer::damageOnHead);
}

}  // namespace kelp
