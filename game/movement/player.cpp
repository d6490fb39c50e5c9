/*
 * Turns input, gravity and wall contact into the hero's velocity, and handles jumps, attacks,
 * damage, death and respawn. Update reads the keys and sets the velocity; LateUpdate hands the
 * displacement to Controller2D, whose collision flags the next Update reads. Operations such as
 * Jump are also registered by name and change the same input and velocity fields. Awake finds the
 * controller and Start derives gravity and jump speeds, so both must come before the first Update.
 * Kill and GameFinish clear isPlaying, which blocks most operations until RespawnAt sets it.
 * HealthBar draws the hero's health as a scaled bar.
 */
#include "game/movement/player.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/render/animator.h"
#include "game/combat/kill_player_on_touch.h"
#include "game/flow/assist_settings.h"
#include "game/flow/game_manager.h"
#include "game/flow/level_manager.h"
#include "game/flow/sound_manager.h"
#include "game/movement/camera_follow.h"
#include "game/movement/controller2d.h"
#include "game/movement/melee_attack.h"
#include "game/movement/range_attack.h"
#include "game/movement/smooth_damp.h"

namespace kelp {

// The animator may sit on the hero or on a child named "Sprite". Without a controller the hero
// still updates, but LateUpdate returns before moving it.
void Player::Awake() {
    controller = GetComponent<Controller2D>();
    anim = GetComponent<Animator>();
    if (!anim)
        if (GameObject* sprite = gameObject().FindChild("Sprite"))
            anim = sprite->GetComponent<Animator>();
    if (!controller)
        log::Error("Level data error: player \"{}\" has no Controller2D", gameObject().name);
}

void Player::Start() {
    // From h = g * t * t / 2 and v = g * t: a height of 4 reached in 0.4 s gives gravity -50 and a
    // jump speed of 20. timeToJumpApex must not be zero.
    gravity = -2 * maxJumpHeight / (timeToJumpApex * timeToJumpApex);
    maxJumpVelocity = std::fabs(gravity) * timeToJumpApex;
    // From v * v = 2 * g * h: with gravity -50 and a lowest jump of 1, the speed is 10.
    minJumpVelocity = std::sqrt(2 * std::fabs(gravity) * minJumpHeight);
    isFacingRight = transform().localScale.x > 0;
    Health = maxHealth;
    numberOfJumpLeft = numberOfJumpMax;
    rangeAttack = GetComponent<kelp::RangeAttack>();
    meleeAttack = GetComponent<kelp::MeleeAttack>();
    // The looping wall slide sound needs a source of its own that can be stopped; the other sounds
    // go through SoundManager.
    soundFx = gameObject().AddComponent<AudioSource>();
    soundFx->loop = true;
    soundFx->playOnAwake = false;
    soundFx->clip = wallSlideSound;
    soundFx->volume = wallSlideSoundVolume;
    isPlaying = true;
}

void Player::HandleInput() {
    const InputFrame& in = engine().input();
    // Left wins when both directions are held.
    if (in.Held(Action::Left)) {
        MoveLeft();
    } else if (in.Held(Action::Right)) {
        MoveRight();
    } else if (in.Released(Action::Left) || in.Released(Action::Right)) {
        // The input is cleared on release and not whenever no key is held; otherwise a direction
        // set through the registered MoveLeft or MoveRight would be wiped on the next frame.
        input = {0, 0};
    }
    // While the game is paused the keys work its panels (a press there may also be bound to an
    // action): it must not leave a jump, a drop or a shot waiting for the game to go on. The
    // frame's own time says so, whatever a panel does to the time scale during the frame.
    const bool running = engine().time().deltaTime > 0;
    if (running && in.Pressed(Action::Drop))
        input = {0, -1};
    else if (in.Released(Action::Drop))
        input = {0, 0};
    if (running && in.Pressed(Action::Jump)) Jump();
    // A release counts even while paused, so a key let go there still shortens the jump.
    if (in.Released(Action::Jump)) JumpOff();
    if (running && in.Pressed(Action::Shoot)) RangeAttack();
    if (running && in.Pressed(Action::Strike)) MeleeAttack();
}

// Called before Update works out the wall slide anew, so wallSliding here is the previous frame's
// value.
void Player::HandleAnimation() {
    if (!anim) return;
    anim->SetFloat("speed", std::fabs(input.x));
    anim->SetFloat("height_speed", velocity.y);
    anim->SetBool("isGrounded", controller && controller->collisions.below);
    anim->SetBool("isWall", wallSliding);
}

void Player::Update() {
    const float dt = engine().time().deltaTime;
    // The flags date from the last Move in LateUpdate, one frame back.
    const bool below = controller && controller->collisions.below;
    const AssistSettings& assist = AssistSettings::Of(engine());
    if (below)
        sinceGrounded_ = 0;
    else
        sinceGrounded_ += dt;

    HandleInput();
    // jumpBuffered_ holds the seconds left of a remembered jump press; a negative value means none
    // is waiting.
    if (assist.jumpBuffer && jumpBuffered_ >= 0) {
        if (below && isPlaying) {
            jumpBuffered_ = -1;
            Jump();
            const InputFrame& in = engine().input();
            // The press ended before the landing, so the jump is cut to the low one, as a short
            // tap would be.
            if (!in.Held(Action::Jump)) JumpOff();  // let go meanwhile
        } else {
            jumpBuffered_ -= dt;
        }
    }
    HandleAnimation();

    const bool left = controller && controller->collisions.left;
    const bool right = controller && controller->collisions.right;
    // Left gives -1 and anything else 1, even with no wall, so the value means something only
    // during a wall slide.
    wallDirX = left ? -1 : 1;

    float target = input.x * moveSpeed;
    velocity.x = SmoothDamp(velocity.x, target, velocityXSmoothing,
                            below ? accelerationTimeGrounded : accelerationTimeAirborne, dt);

    // HandleInput ran earlier, so a wall jump there still saw the last frame's slide. Its upward
    // speed then fails the velocity.y < 0 test below and ends the slide.
    wallSliding = false;
    if (allowSlideWall && (left || right) && !below && velocity.y < 0) {
        wallSliding = true;
        if (soundFx && !soundFx->isPlaying()) soundFx->Play();
        if (velocity.y < -wallSlideSpeedMax) velocity.y = -wallSlideSpeedMax;
        // The hero sticks to the wall while this timer runs. Only steering away uses it up;
        // letting go or steering into the wall refills it. With wallStickTime 0.25 and frames of
        // 0.05 s, it takes about five frames to come loose, which leaves time to press jump for a
        // wallLeap.
        if (timeToWallUnstick > 0) {
            velocityXSmoothing = 0;
            velocity.x = 0;
            if (input.x != 0 && input.x != static_cast<float>(wallDirX))
                timeToWallUnstick -= dt;
            else
                timeToWallUnstick = wallStickTime;
        } else {
            // The time is used up: velocity.x is left alone for this frame so the hero can part
            // from the wall, and the timer is refilled for the next slide.
            timeToWallUnstick = wallStickTime;
        }
    } else if (soundFx && soundFx->isPlaying()) {
        soundFx->Stop();
    }

    velocity.y += gravity * dt;

    // The flag lets the sound play once per landing; it is cleared as soon as the hero is in the
    // air.
    if (below && !isPlayedLandSound) {
        isPlayedLandSound = true;
        SoundManager::PlaySfx(engine(), landSound, landSoundVolume);
    } else if (!below) {
        isPlayedLandSound = false;
    }

    if (isPlaying) {
        // A held direction overrides the Flip of a wall jump, which therefore lasts only when no
        // direction is held.
        if (input.x > 0)
            isFacingRight = true;
        else if (input.x < 0)
            isFacingRight = false;
    }
    Vec3& s = transform().localScale;
    // Only the sign changes, so the size set in the level is kept.
    s.x = isFacingRight ? std::fabs(s.x) : -std::fabs(s.x);
}

void Player::LateUpdate() {
    if (!controller) return;
    if (deathFloor_) {
        const BoxCollider2D* box = controller->boxcollider.get();
        const float top = box ? box->bounds().max.y : transform().position().y;
        // The top of the box is compared, so the hero stops only when wholly below the floor. The
        // velocity is cleared each frame because Update goes on adding gravity.
        if (top < *deathFloor_) {
            // Out of the level for good: falling on would only grow the numbers.
            velocity = {};
            return;
        }
    }
    const float dt = engine().time().deltaTime;
    controller->Move(velocity * dt, input, false);
    // Without this, gravity would pile up while standing and burst out at the next ledge, and a
    // blocked jump would hang under the ceiling.
    if (controller->collisions.above || controller->collisions.below) velocity.y = 0;
}

void Player::MoveLeft() {
    if (!isPlaying) return;
    input = {-1, 0};
    if (isFacingRight) Flip();
}

void Player::MoveRight() {
    if (!isPlaying) return;
    input = {1, 0};
    if (!isFacingRight) Flip();
}

bool Player::GroundJumpAllowed() const {
    if (controller && controller->collisions.below) return true;
    // Coyote time: a moment after walking off a ledge still counts as standing on it.
    const AssistSettings& assist = AssistSettings::Of(engine());
    // The test for velocity.y <= 0 keeps a rising hero from jumping again as if from the ground.
    // With coyoteDuration 0.1, a jump 0.06 s after stepping off a ledge still counts.
    return assist.coyoteTime && sinceGrounded_ <= assist.coyoteDuration && velocity.y <= 0;
}

void Player::Jump() {
    if (!isPlaying) return;
    if (wallSliding) {
        // Points away from the wall: with a wall on the right, d is -1 and a positive v.x throws
        // the hero left.
        float d = static_cast<float>(-wallDirX);
        // Steering into the wall climbs, no direction drops off, steering away leaps.
        Vec2 v = input.x == static_cast<float>(wallDirX) ? wallJumpClimb
                 : input.x == 0                          ? wallJumpOff
                                                         : wallLeap;
        velocity.x = d * v.x;
        velocity.y = v.y;
        Flip();
        SoundManager::PlaySfx(engine(), jumpSound, jumpSoundVolume);
        return;
    }
    if (GroundJumpAllowed()) {
        velocity.y = maxJumpVelocity;
        // Far above any sensible coyoteDuration, so the grace period is over until Update sees
        // ground and sets this back to 0.
        sinceGrounded_ = 1e9f;  // one ground jump per ground contact
        jumpBuffered_ = -1;
        if (JumpEffect) engine().Spawn(JumpEffect, transform().position(), transform().rotation());
        SoundManager::PlaySfx(engine(), jumpSound, jumpSoundVolume);
        numberOfJumpLeft = numberOfJumpMax;
        return;
    }
    // Counted down before the test, so the ground jump is part of the total: with numberOfJumpMax
    // 2, the first press in the air leaves 1 and jumps, the second leaves 0 and is refused. The
    // count is refilled by the next ground jump, not by landing.
    numberOfJumpLeft -= 1;
    if (numberOfJumpLeft < 1) {
        // Jump buffering: no jump left in the air, so keep the press for the landing.
        if (AssistSettings::Of(engine()).jumpBuffer)
            jumpBuffered_ = AssistSettings::Of(engine()).jumpBufferDuration;
        return;
    }
    velocity.y = minJumpVelocity;
    if (JumpEffect) engine().Spawn(JumpEffect, transform().position(), transform().rotation());
    SoundManager::PlaySfx(engine(), jumpSound, jumpSoundVolume);
}

// Makes the height depend on how long jump is held: with a lowest jump speed of 10, a rise at 20
// is cut to 10, while a rise at 6 or a fall stays as it is.
void Player::JumpOff() {
    if (velocity.y > minJumpVelocity) velocity.y = minJumpVelocity;
}

void Player::MeleeAttack() {
    // Attack comes last because calling it starts the strike and the cooldown; the cheaper
    // conditions must have passed first.
    if (!isPlaying || !allowMeleeAttack || !meleeAttack || !meleeAttack->Attack()) return;
    if (anim) anim->SetTrigger("melee_attack");
    // The weapon's slash plays with the swing.
    if (GameObject* slash = gameObject().FindChild("slashFX"))
        if (auto* a = slash->GetComponent<Animator>()) a->SetTrigger("melee_attack");
    SoundManager::PlaySfx(engine(), meleeAttackSound, meleeAttackSoundVolume);
}

void Player::RangeAttack() {
    // Fire is likewise tried last, and the animation and sound follow only if it reports a shot.
    if (!isPlaying || !allowRangeAttack || !rangeAttack || !rangeAttack->Fire()) return;
    if (anim) anim->SetTrigger("range_attack");
    SoundManager::PlaySfx(engine(), rangeAttackSound, rangeAttackSoundVolume);
}

// The hurt sound and effect also play in GodMode, which returns before any health is lost. The
// force only switches the knockback on; its strength comes from the hero's own speed.
void Player::TakeDamage(float damage, Vec2 force, GameObject* instigator) {
    if (!isPlaying) return;
    SoundManager::PlaySfx(engine(), hurtSound, hurtSoundVolume);
    if (HurtEffect && instigator) engine().Spawn(HurtEffect, instigator->transform().position(), 0);
    if (GodMode) return;
    // A damage of 2.7 takes 2 points and one of 0.9 takes none.
    Health -= static_cast<int>(damage);  // truncation toward zero
    if (anim) anim->SetTrigger("hurt");
    if (Health <= 0 && LevelManager::Instance(engine()))
        LevelManager::Instance(engine())->KillPlayer();
    if (force.x != 0 || force.y != 0) {
        float px = transform().position().x;
        float ix = instigator ? instigator->transform().position().x : px;
        float dirX = Sign(px - ix);
        float dirY = Sign(velocity.y);
        // The hero is thrown away from the instigator and against its vertical motion. At velocity
        // (4, -12) with the instigator on the right, the result is (-10, 12).
        velocity = {dirX * std::clamp(std::fabs(velocity.x), 10.0f, 15.0f),
                    -dirY * std::clamp(std::fabs(velocity.y), 5.0f, 15.0f), 0};
    }
}

void Player::GiveHealth(int hearthToGive, GameObject*) {
    // Healing stops at maxHealth, but the text shows the full gift: 90 of 100 plus 25 gives 100
    // and "+25".
    Health = std::min(Health + hearthToGive, maxHealth);
    if (GameManager::Instance(engine()))
        GameManager::Instance(engine())->ShowFloatingText(
            fmt::format("+{}", hearthToGive), transform().position().xy(), Color{1, 0, 0, 1});
}

void Player::Kill() {
    // A second call does nothing, so the sound, trigger and hop happen once per death.
    if (!isPlaying) return;
    isPlaying = false;
    input = {0, 0};
    SoundManager::PlaySfx(engine(), deadSound, deadSoundVolume);
    if (soundFx) soundFx->Stop();
    if (anim) anim->SetTrigger("dead");
    // Update keeps applying gravity after death, so the hero hops up and then falls until
    // LateUpdate stops it at deathFloor_.
    velocity = {0, 7, 0};
    Health = 0;
    if (controller) controller->HandlePhysic = false;
    deathFloor_ = DeathFloor();
}

// Takes the lowest bottom edge found: camera bounds ending at -10 and a kill zone ending at -14
// give -14.
float Player::DeathFloor() const {
    // Nothing is shown below the camera's bounds and nothing acts below the kill zones.
    std::optional<float> floor;
    // The first value is taken as it is; starting from 0 would hide a floor that lies above 0.
    auto lower = [&floor](float y) { floor = floor ? std::min(*floor, y) : y; };
    for (const CameraFollow* c : engine().FindObjectsOfType<CameraFollow>())
        if (const Collider* b = c->Bounds.get()) lower(b->bounds().min.y);
    for (const KillPlayerOnTouch* k : engine().FindObjectsOfType<KillPlayerOnTouch>())
        for (const BoxCollider2D* box : k->gameObject().GetComponents<BoxCollider2D>())
            lower(box->bounds().min.y);
    // A level with neither: some way below where the hero died, well out of any view.
    return floor ? *floor : transform().position().y - 50;
}

void Player::RespawnAt(Vec2 pos) {
    transform().SetPosition(Vec3{pos.x, pos.y, 0});
    isPlaying = true;
    Health = maxHealth;
    ResetAnimation();
    for (auto* box : gameObject().GetComponents<BoxCollider2D>()) box->SetEnabled(true);
    for (auto* circle : gameObject().GetComponents<CircleCollider2D>()) circle->SetEnabled(true);
    if (controller) controller->HandlePhysic = true;
    // A floor left over from the death would make LateUpdate freeze the hero whenever it was below
    // that height.
    deathFloor_.reset();
}

// Only control ends here: gravity still acts, and with no input the horizontal speed eases to
// zero.
void Player::GameFinish() {
    input = {0, 0};
    isPlaying = false;
    if (anim) anim->SetTrigger("finish");
}

void Player::ResetAnimation() {
    if (!anim) return;
    anim->SetFloat("speed", 0);
    anim->SetFloat("height_speed", 0);
    anim->SetBool("isGrounded", true);
    anim->SetBool("isWall", false);
    anim->SetTrigger("reset");
}

// The facing is read back from the scale, so the two cannot disagree.
void Player::Flip() {
    Vec3& s = transform().localScale;
    s.x = -s.x;
    isFacingRight = s.x > 0;
}

void HealthBar::Start() {
    // A player that is already set is kept; the search only fills an empty reference.
    if (!player) player = engine().FindObjectOfType<Player>();
}

void HealthBar::Update() {
    Player* p = player.get();
    GameObject* bar = forceGroundSprite.get();
    if (!p || !bar) return;
    // The casts avoid integer division, which would give 0 for any partial health: 30 of 120
    // scales the bar to 0.25.
    float f =
        p->maxHealth > 0 ? static_cast<float>(p->Health) / static_cast<float>(p->maxHealth) : 0;
    bar->transform().localScale = {f, 1, 1};
}

// Lists the settings and the operations callable by name. Running state such as Health and
// velocity is left out, since Start and Update work it out.
void Player::Register(Registry& r) {
    r.Register<Player>("Player")
        .field("GodMode", &Player::GodMode)
        .field("moveSpeed", &Player::moveSpeed)
        .field("accelerationTimeAirborne", &Player::accelerationTimeAirborne)
        .field("accelerationTimeGrounded", &Player::accelerationTimeGrounded)
        .field("maxJumpHeight", &Player::maxJumpHeight)
        .field("minJumpHeight", &Player::minJumpHeight)
        .field("timeToJumpApex", &Player::timeToJumpApex)
        .field("numberOfJumpMax", &Player::numberOfJumpMax)
        .field("JumpEffect", &Player::JumpEffect)
        .field("wallJumpClimb", &Player::wallJumpClimb)
        .field("wallJumpOff", &Player::wallJumpOff)
        .field("wallLeap", &Player::wallLeap)
        .field("wallSlideSpeedMax", &Player::wallSlideSpeedMax)
        .field("wallStickTime", &Player::wallStickTime)
        .field("maxHealth", &Player::maxHealth)
        .field("HurtEffect", &Player::HurtEffect)
        .field("jumpSound", &Player::jumpSound)
        .field("landSound", &Player::landSound)
        .field("wallSlideSound", &Player::wallSlideSound)
        .field("hurtSound", &Player::hurtSound)
        .field("deadSound", &Player::deadSound)
        .field("rangeAttackSound", &Player::rangeAttackSound)
        .field("meleeAttackSound", &Player::meleeAttackSound)
        .field("jumpSoundVolume", &Player::jumpSoundVolume)
        .field("landSoundVolume", &Player::landSoundVolume)
        .field("wallSlideSoundVolume", &Player::wallSlideSoundVolume)
        .field("hurtSoundVolume", &Player::hurtSoundVolume)
        .field("deadSoundVolume", &Player::deadSoundVolume)
        .field("rangeAttackSoundVolume", &Player::rangeAttackSoundVolume)
        .field("meleeAttackSoundVolume", &Player::meleeAttackSoundVolume)
        .field("allowMeleeAttack", &Player::allowMeleeAttack)
        .field("allowRangeAttack", &Player::allowRangeAttack)
        .field("allowSlideWall", &Player::allowSlideWall)
        .op("MoveLeft", &Player::MoveLeft)
        .op("MoveRight", &Player::MoveRight)
        .op("StopMove", &Player::StopMove)
        .op("FallDown", &Player::FallDown)
        .op("Jump", &Player::Jump)
        .op("JumpOff", &Player::JumpOff)
        .op("MeleeAttack", &Player::MeleeAttack)
        .op("RangeAttack", &Player::RangeAttack)
        .op("Kill", &Player::Kill)
        .op("GameFinish", &Player::GameFinish)
        .op("ResetAnimation", &Player::ResetAnimation)
        .op("Flip", &Player::Flip);
}

void HealthBar::Register(Registry& r) {
    r.Register<HealthBar>("HealthBar").field("forceGroundSprite", &HealthBar::forceGroundSprite);
}

}  // namespace kelp
