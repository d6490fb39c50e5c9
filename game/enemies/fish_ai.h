#pragma once
// A fish that any hit kills: it vanishes with an effect and a sound, and pays nothing.
#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/object_template.h"
#include "engine/core/type_registry.h"
#include "game/combat/i_can_take_damage.h"
#include "game/flow/player_respawn_listener.h"

namespace kelp {

class FishAI : public Component, public ICanTakeDamage, public IPlayerRespawnListener {
  public:
    TemplateRef DestroyEffect;
    AudioClipRef deadSound;
    float deadSoundVolume = 0.5f;
    Vec3 _oldPosition{};

    void Start() override;
    void TakeDamage(float damage, Vec2 force, GameObject* instigator) override;
    void OnPlayerRespawnInThisCheckPoint(CheckPoint& checkpoint, IHero& player) override;

    static void Register(Registry& r);
};

}  // namespace kelp
