#pragma once
// A point item (a gem): points for the player who touches it. It always comes back when the
// player respawns at its checkpoint.
#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/object_template.h"
#include "engine/core/type_registry.h"
#include "game/flow/player_respawn_listener.h"

namespace kelp {

class ItemAddPoint : public Component, public IPlayerRespawnListener {
  public:
    int pointToAdd = 0;
    TemplateRef PointEffect;
    AudioClipRef soundEffect;
    float soundEffectVolume = 0.5f;

    void OnTriggerEnter(Collider& other) override;
    void OnPlayerRespawnInThisCheckPoint(CheckPoint& checkpoint, IHero& player) override;

    static void Register(Registry& r);
};

}  // namespace kelp
