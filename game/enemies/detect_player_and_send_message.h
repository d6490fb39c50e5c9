#pragma once
// A one-shot trigger: when the player enters, it sends the named message to each of its
// targets (every component offering that operation runs it), plays its sound and switches
// itself off for good.
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"

namespace kelp {

class DetectPlayerAndSendMessage : public Component {
  public:
    AudioClipRef detectSound;
    float detectSoundVolume = 0.5f;
    std::vector<Ref<GameObject>> Targets;
    /// The operation to run on the targets ("Play" starts a boss or a spawner).
    std::string message;

    void OnTriggerEnter(Collider& other) override;

    static void Register(Registry& r);
};

}  // namespace kelp
