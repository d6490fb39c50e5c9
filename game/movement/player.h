#pragma once
// The character the user steers. This holds what the level flow needs of it: the playing
// flag, health, death, respawn and the finish; movement arrives with the character controls.
#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"

namespace kelp {

class Animator;

class Player : public Component {
public:
    bool GodMode = false;
    int maxHealth = 3;
    int Health = 0;
    AudioClipRef deadSound;
    float deadSoundVolume = 0.5f;
    Vec3 velocity{};
    Vec2 input{};
    bool isFacingRight = true;
    bool isPlaying = false;
    bool isFinish = false;

    void Awake() override;
    void Start() override;

    /// Dies: no more control, a hop upward, health 0. Only while playing.
    void Kill();
    /// Alive and controllable again at `pos`, with full health.
    void RespawnAt(Vec2 pos);
    /// The level is won: the character stops.
    void GameFinish();
    void ResetAnimation();
    void StopMove() { input = {0, 0}; }
    void SetForce(Vec2 force) { velocity = {force.x, force.y, 0}; }
    void Flip();

    static void Register(Registry& r);

private:
    Animator* anim_ = nullptr;
};

}  // namespace kelp
