#pragma once
// The scene's two audio channels, looping music and overlapping effects, and the static
// entry points through which any object plays an effect.
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class SoundManager : public Component {
  public:
    static inline SoundManager* Instance = nullptr;

    AudioClipRef musicsGame;
    float musicsGameVolume = 0.5f;
    AudioClipRef soundClick;
    std::vector<AudioClipRef> soundButton;
    AudioClipRef soundGamefinish;
    AudioClipRef soundGameover;
    AudioSource* musicAudio = nullptr;
    AudioSource* soundFx = nullptr;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    static float MusicVolume();
    static void SetMusicVolume(float v);
    static float SoundVolume();
    static void SetSoundVolume(float v);
    static void PlaySfx(const AudioClipRef& clip);
    static void PlaySfx(const AudioClipRef& clip, float volume);
    static void PlayMusic(const AudioClipRef& clip);
    static void PlayMusic(const AudioClipRef& clip, float volume);

    /// Applies the player's music and effects volume from the options on top of the mix.
    static void ApplyUserVolumes();

    void PlayButtonSFX(int soundNum);
    void PlaySound(const AudioClipRef& clip, AudioSource* audioOut);
    void PlaySound(const AudioClipRef& clip, AudioSource* audioOut, float volume);

    static void Register(Registry& r);
};

}  // namespace kelp
