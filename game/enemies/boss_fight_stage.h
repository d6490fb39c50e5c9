#pragma once
// The stage of a boss fight, started with the boss by the arena's trigger ("Play"): shows what
// the fight shows (the boss's bar) and turns the level's music to the boss theme.
#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"

namespace kelp {

class BossFightStage : public Component {
  public:
    AudioClipRef music;
    float musicVolume = 0.5f;
    /// Switched on when the fight starts (the HUD's "Boss Bar").
    Ref<GameObject> Show;

    void Play();

    static void Register(Registry& r);
};

}  // namespace kelp
