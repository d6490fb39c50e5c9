#pragma once
// A sound channel on an object: a clip that plays (looping or not) plus overlapping one-shots.
#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class AudioSource : public Component {
  public:
    AudioClipRef clip;
    bool loop = false;
    bool playOnAwake = false;
    float volume = 1;

    void Awake() override;
    void OnDisable() override;
    /// Starts `clip` from its beginning.
    void Play();
    void Stop();
    /// Plays `c` once at volume × the given factor, overlapping.
    void PlayOneShot(const AudioClipRef& c, float volumeScale = 1);
    bool isPlaying() const { return playing_; }
    /// Music channels go to the output's music stream; others mix as effects.
    bool music = false;

    static void Register(Registry& r);

  private:
    bool playing_ = false;
    int loopHandle_ = 0;  // a looping effect started by Play
};

}  // namespace kelp
