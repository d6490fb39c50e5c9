#include "game/movement/player.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/render/animator.h"
#include "game/flow/sound_manager.h"

namespace kelp {

void Player::Awake() { anim_ = gameObject().GetComponentInChildren<Animator>(); }

void Player::Start() {
    isFacingRight = transform().localScale.x > 0;
    Health = maxHealth;
    isPlaying = true;
}

void Player::Kill() {
    if (!isPlaying) return;
    isPlaying = false;
    input = {0, 0};
    SoundManager::PlaySfx(deadSound, deadSoundVolume);
    if (anim_) anim_->SetTrigger("dead");
    velocity = {0, 7, 0};
    Health = 0;
}

void Player::RespawnAt(Vec2 pos) {
    transform().SetPosition(Vec3{pos.x, pos.y, 0});
    isPlaying = true;
    Health = maxHealth;
    ResetAnimation();
}

void Player::GameFinish() {
    input = {0, 0};
    isPlaying = false;
    if (anim_) anim_->SetTrigger("finish");
}

void Player::ResetAnimation() {
    if (!anim_) return;
    anim_->SetFloat("speed", 0);
    anim_->SetFloat("height_speed", 0);
    anim_->SetBool("isGrounded", true);
    anim_->SetBool("isWall", false);
    anim_->SetTrigger("reset");
}

void Player::Flip() {
    Vec3& s = transform().localScale;
    s.x = -s.x;
    isFacingRight = s.x > 0;
}

void Player::Register(Registry& r) {
    r.Register<Player>("Player")
        .field("GodMode", &Player::GodMode)
        .field("maxHealth", &Player::maxHealth)
        .field("deadSound", &Player::deadSound)
        .field("deadSoundVolume", &Player::deadSoundVolume)
        .op("Kill", &Player::Kill)
        .op("GameFinish", &Player::GameFinish)
        .op("StopMove", &Player::StopMove)
        .op("Flip", &Player::Flip);
}

}  // namespace kelp
