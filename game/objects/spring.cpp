/*
 * Launches a Player that enters the trigger from high enough, with an animation and a sound; the
 * spring keeps no state between launches.
 */
#include "game/objects/spring.h"

#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "engine/render/animator.h"
#include "game/flow/sound_manager.h"
#include "game/movement/player.h"

namespace kelp {

void Spring::Start() {
    anim = GetComponent<Animator>();
    // An Animator on the object itself wins over a child's; with neither, the spring still
    // launches.
    if (!anim) anim = gameObject().GetComponentInChildren<Animator>();
}

void Spring::OnTriggerEnter(Collider& other) {
    Player* player = other.gameObject().GetComponent<Player>();
    if (!player) return;
    // Walking into its side or coming from below does not launch.
    if (!(player->transform().position().y > transform().position().y + centerOffset)) return;
    // The present horizontal speed is passed on, while pushUp alone makes the vertical part, so
    // the speed of the fall does not enter into it.
    player->SetForce({player->velocity.x, pushUp});
    if (anim) anim->SetTrigger("push");
    SoundManager::PlaySfx(engine(), soundEffect, soundEffectVolume);
}

void Spring::Register(Registry& r) {
    r.Register<Spring>("Spring")
        .field("pushUp", &Spring::pushUp)
        .field("soundEffect", &Spring::soundEffect)
        .field("soundEffectVolume", &Spring::soundEffectVolume)
        .field("centerOffset", &Spring::centerOffset);
}

}  // namespace kelp
