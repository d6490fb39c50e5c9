#pragma once
// Fires a PathedProjectile at a point in the level every `fireRate` seconds of play.
#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/object_template.h"
#include "engine/core/type_registry.h"

namespace kelp {

class PathedProjectileSpawner : public Component {
  public:
    Ref<GameObject> Destination;
    /// Template of the shot; it must carry a PathedProjectile.
    TemplateRef Projectile;
    TemplateRef SpawnEffect;
    AudioClipRef spawnSound;
    float spawnSoundVolume = 0.5f;
    float speed = 0;
    /// Seconds between shots.
    float fireRate = 0;
    /// Game time of the last shot (the start time before the first).
    float nextFireRate = 0;

    void Start() override;
    void Update() override;

    static void Register(Registry& r);
};

}  // namespace kelp
