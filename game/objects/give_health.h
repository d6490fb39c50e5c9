#pragma once
// A heart: health for the player who touches it, used up even at full health.
#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/object_template.h"
#include "engine/core/type_registry.h"
#include "game/flow/player_respawn_listener.h"

namespace kelp {

class GiveHealth : public Component, public IPlayerRespawnListener {
  public:
    int healthToGive = 0;
    TemplateRef Effect;
    bool isRespawnCheckPoint = true;
    AudioClipRef soundEffect;
    float soundEffectVolume = 0.5f;

    void OnTriggerEnter(Collider& other) override;
    void OnPlayerRespawnInThisCheckPoint(CheckPoint& checkpoint, IHero& player) override;

    static void Register(Registry& r);
};

}  // namespace kelp
