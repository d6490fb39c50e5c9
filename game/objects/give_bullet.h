#pragma once
// An ammunition box: skill shots and a few points for the player who touches it.
#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/object_template.h"
#include "engine/core/type_registry.h"
#include "game/flow/player_respawn_listener.h"

namespace kelp {

class GiveBullet : public Component, public IPlayerRespawnListener {
  public:
    int bulletToAdd = 1;
    int pointToAdd = 5;
    TemplateRef Effect;
    bool isRespawnCheckPoint = true;
    AudioClipRef sound;
    float soundVolume = 0.5f;

    void OnTriggerEnter(Collider& other) override;
    void OnPlayerRespawnInThisCheckPoint(CheckPoint& checkpoint, IHero& player) override;

    static void Register(Registry& r);
};

}  // namespace kelp
