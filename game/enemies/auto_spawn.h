#pragma once
// A spawner: after a random wait it makes a copy of one of its templates at its position, and
// goes on while play goes on, up to `maxItemsSpawned` copies (one at least).
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/object_template.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"

namespace kelp {

class AutoSpawn : public Component {
  public:
    std::vector<TemplateRef> SpawnObjects;
    int maxItemsSpawned = 7;
    /// Spawned so far.
    int counter = 0;
    /// Starts by itself; otherwise something calls Play() (a detector's message).
    bool autoSpawn = false;
    float TimeMin = 0;
    float TimeMax = 0;
    AudioClipRef spawnSound;
    float spawnSoundVolume = 0.5f;

    void Start() override;
    /// Starts spawning after a wait drawn between TimeMin and TimeMax.
    void Play();
    Routine SpawnEnemy(float delay);

    static void Register(Registry& r);
};

}  // namespace kelp
