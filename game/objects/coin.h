#pragma once
// A coin: pays coins and points to the game manager when the player touches it, then switches
// itself off until the player respawns at its checkpoint.
#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/object_template.h"
#include "engine/core/type_registry.h"
#include "game/flow/player_respawn_listener.h"

namespace kelp {

class Coin : public Component, public IPlayerRespawnListener {
  public:
    int coinToAdd = 1;
    /// Points paid; 0 also hides both floating texts.
    int pointToAdd = 25;
    TemplateRef Effect;
    bool isRespawnCheckPoint = true;
    AudioClipRef sound;
    float soundVolume = 0.5f;

    void OnTriggerEnter(Collider& other) override;
    void OnPlayerRespawnInThisCheckPoint(CheckPoint& checkpoint, IHero& player) override;

    static void Register(Registry& r);
};

}  // namespace kelp
