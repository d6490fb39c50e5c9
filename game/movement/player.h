#pragma once
// The character the user steers: input to velocity (eased running, gravity, variable jumps, air
// jumps, wall slides and three wall jumps), the move after all updates, animation parameters
// and sounds, damage with knock-back, death and respawn on the level manager's request.
#include <optional>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object_template.h"
#include "engine/core/type_registry.h"
#include "game/combat/i_can_take_damage.h"
#include "game/flow/actors.h"

namespace kelp {

class Animator;
class AudioSource;
class Controller2D;
class MeleeAttack;
class RangeAttack;

class Player : public Component, public ICanTakeDamage, public IHero {
  public:
    bool GodMode = false;
    float moveSpeed = 3;
    float accelerationTimeAirborne = 0.2f;
    float accelerationTimeGrounded = 0.1f;
    float maxJumpHeight = 3;
    float minJumpHeight = 1;
    float timeToJumpApex = 0.4f;
    int numberOfJumpMax = 1;
    int numberOfJumpLeft = 1;
    TemplateRef JumpEffect;
    Vec2 wallJumpClimb{7.5f, 16};
    Vec2 wallJumpOff{8.5f, 7};
    Vec2 wallLeap{18, 17};
    float wallSlideSpeedMax = 3;
    float wallStickTime = 0.25f;
    float timeToWallUnstick = 0;
    int maxHealth = 3;
    int Health = 0;
    TemplateRef HurtEffect;
    AudioClipRef jumpSound, landSound, wallSlideSound, hurtSound, deadSound, rangeAttackSound,
        meleeAttackSound;
    float jumpSoundVolume = 0.5f, landSoundVolume = 0.5f, wallSlideSoundVolume = 0.5f,
          hurtSoundVolume = 0.5f, deadSoundVolume = 0.5f, rangeAttackSoundVolume = 0.5f,
          meleeAttackSoundVolume = 0.5f;
    bool isPlayedLandSound = false;
    bool allowMeleeAttack = true;
    bool allowRangeAttack = true;
    bool allowSlideWall = true;
    kelp::RangeAttack* rangeAttack = nullptr;
    kelp::MeleeAttack* meleeAttack = nullptr;
    AudioSource* soundFx = nullptr;
    float gravity = 0;
    float maxJumpVelocity = 0;
    float minJumpVelocity = 0;
    Vec3 velocity{};
    float velocityXSmoothing = 0;
    bool isFacingRight = true;
    bool wallSliding = false;
    int wallDirX = 0;
    Vec2 input{};
    Controller2D* controller = nullptr;
    Animator* anim = nullptr;
    bool isPlaying = false;
    bool isFinish = false;

    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;

    void MoveLeft();
    void MoveRight();
    void StopMove() { input = {0, 0}; }
    void FallDown() { input = {0, -1}; }
    void Jump();
    void JumpOff();
    void MeleeAttack();
    void RangeAttack();
    void SetForce(Vec2 force) { velocity = {force.x, force.y, 0}; }
    void AddForce(Vec2 force) { velocity += Vec3{force.x, force.y, 0}; }
    void TakeDamage(float damage, Vec2 force, GameObject* instigator) override;
    void GiveHealth(int hearthToGive, GameObject* instigator);
    /// Dies: no more control, a hop upward, health 0, falling through the level.
    void Kill() override;
    /// Alive and controllable again at `pos`, with full health.
    void RespawnAt(Vec2 pos) override;
    /// The level is won: the character stops.
    void GameFinish() override;
    bool IsPlaying() const override { return isPlaying; }
    void ResetAnimation();
    void Flip();

    static void Register(Registry& r);

  private:
    void HandleInput();
    void HandleAnimation();
    bool GroundJumpAllowed() const;
    float DeathFloor() const;
    float sinceGrounded_ = 1e9f;  // seconds since the mover last reported ground
    float jumpBuffered_ = -1;     // seconds left of a buffered jump press; < 0: none
    /// While dead: the height below which the falling body stops.
    std::optional<float> deathFloor_;
};

/// Scales a bar sprite to the player's remaining health.
class HealthBar : public Component {
  public:
    Ref<GameObject> forceGroundSprite;
    Ref<Player> player;
    void Start() override;
    void Update() override;
    static void Register(Registry& r);
};

/// The hero as the player character it is (null when there is none or it is another kind).
inline Player* AsPlayer(IHero* hero) {
    return dynamic_cast<Player*>(hero);
}

}  // namespace kelp
