#pragma once
// The scene's two audio channels, looping music and overlapping effects, and the entry points
// through which any object of the same game plays an effect.
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class SoundManager : public Component {
  public:
    /// The SoundManager of the game running in `engine`, or null.
    static SoundManager* Instance(Engine& engine);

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

    // Entry points for any object of the game running in `engine`; without a sound manager
    // there they do nothing (volumes read 0).
    static float MusicVolume(Engine& engine);
    static void SetMusicVolume(Engine& engine, float v);
    static float SoundVolume(Engine& engine);
    static void SetSoundVolume(Engine& engine, float v);
    static void PlaySfx(Engine& engine, const AudioClipRef& clip);
    static void PlaySfx(Engine& engine, const AudioClipRef& clip, float volume);
    static void PlayMusic(Engine& engine, const AudioClipRef& clip);
    static void PlayMusic(Engine& engine, const AudioClipRef& clip, float volume);

    /// Applies the player's music and effects volume from the options on top of the mix.
    static void ApplyUserVolumes(Engine& engine);

    void PlayButtonSFX(int soundNum);
    void PlaySound(const AudioClipRef& clip, AudioSource* audioOut);
    void PlaySound(const AudioClipRef& clip, AudioSource* audioOut, float volume);

    static void Register(Registry& r);
};

}  // namespace kelp
