#pragma once
// Where sound goes: a real device in the window, silence headless. The silent output keeps a
// list of what was played, which reports and tests read.
//
// The window turns sound on with the SDL_mixer output (engine/audio/mixer_output.h, library
// kelp_audio_device; only the window links it, so game code and headless programs never see
// SDL):
//
//     kelp::UseMixerOutput(engine);   // after SDL_Init; without a device it logs one warning
//                                     // and the silent output stays
//     ...
//     kelp::SetAudio(engine, std::make_unique<kelp::SilentAudio>());   // closes the device;
//     before SDL_Quit
//
// (or `if (auto out = kelp::OpenMixerOutput()) kelp::SetAudio(engine, std::move(out));`). Clips get
// their samples from the loader: kelp::InstallAudioLoader(engine, contentDir) in
// engine/audio/audio_loader.h, once per Engine; without it every clip is only its name.
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace kelp {

class AudioOutput {
  public:
    virtual ~AudioOutput() = default;
    /// Plays a clip once, overlapping whatever else plays, at volume 0..1.
    virtual void PlayOneShot(const AudioClip& clip, float volume) = 0;
    /// Makes `clip` the music (from its start, looping when asked) at volume 0..1.
    virtual void PlayMusic(const AudioClip& clip, bool loop, float volume) = 0;
    virtual void StopMusic() = 0;
    /// Starts `clip` looping on an effect channel (a wall slide, say) until StopLoop with the
    /// returned handle. Outputs without looping effects play it once.
    virtual int StartLoop(const AudioClip& clip, float volume) {
        PlayOneShot(clip, volume);
        return 0;
    }
    virtual void StopLoop(int /*handle*/) {}
    virtual void SetMusicVolume(float volume) = 0;
    /// The master output volume, 0..1; not saved.
    virtual void SetMasterVolume(float volume) = 0;
    virtual float masterVolume() const = 0;
};

class SilentAudio : public AudioOutput {
  public:
    struct Played {
        std::string clip;
        float volume;
        bool music;
    };
    void PlayOneShot(const AudioClip& clip, float volume) override {
        played.push_back({clip.name, volume, false});
    }
    void PlayMusic(const AudioClip& clip, bool, float volume) override {
        played.push_back({clip.name, volume, true});
        music = clip.name;
    }
    void StopMusic() override { music.clear(); }
    void SetMusicVolume(float) override {}
    void SetMasterVolume(float v) override { master_ = v; }
    float masterVolume() const override { return master_; }

    /// How many one-shot plays of the named clip were started.
    int Count(const std::string& clip) const {
        int n = 0;
        for (auto& p : played)
            if (!p.music && p.clip == clip) ++n;
        return n;
    }

    std::vector<Played> played;
    std::string music;

  private:
    float master_ = 1;
};

class Engine;

/// The engine's output (silent until the window installs a device).
AudioOutput& Audio(Engine& engine);
/// Installs `output` as the engine's output; null keeps the current one.
void SetAudio(Engine& engine, std::unique_ptr<AudioOutput> output);

}  // namespace kelp
