#pragma once
// The sound device, through SDL_mixer. Channel 0 carries the music (looping or not); 32 more
// carry one-shot effects, which overlap freely; when all 32 are busy the effect started longest
// ago is cut for the new one. Volumes are 0..1: each play's factor on its channel, the master
// volume over everything. Clips are converted to the device's format the first time they play
// and kept while their samples live.
//
// Only the window opens it (see audio_output.h); headless runs and tests keep SilentAudio.
#include <memory>
#include <string>

#include "engine/audio/audio_output.h"

namespace kelp {

class Engine;

class MixerOutput final : public AudioOutput {
  public:
    static constexpr int kEffectChannels = 32;

    ~MixerOutput() override;

    void PlayOneShot(const AudioClip& clip, float volume) override;
    void PlayMusic(const AudioClip& clip, bool loop, float volume) override;
    void StopMusic() override;
    int StartLoop(const AudioClip& clip, float volume) override;
    void StopLoop(int handle) override;
    void SetMusicVolume(float volume) override;
    void SetMasterVolume(float volume) override;
    float masterVolume() const override;

    /// What a channel is doing, as the device reports it (diagnostics and tests).
    struct ChannelState {
        bool playing = false;
        std::string clip;  // the last clip started on it
        float volume = 0;  // the channel's volume, without the master volume
    };
    ChannelState music() const;
    ChannelState effect(int index) const;
    int playingEffects() const;
    /// The master volume as the device applies it, 0..1.
    float deviceMasterVolume() const;
    int deviceFrequency() const;
    int deviceChannels() const;

    struct Device;

  private:
    explicit MixerOutput(std::unique_ptr<Device> device);
    friend std::unique_ptr<MixerOutput> OpenMixerOutput();

    std::unique_ptr<Device> device_;
};

/// Opens the default sound device. Null, with one warning in the log, when there is none (no
/// sound hardware, a headless machine, or an output already open). What the sound libraries
/// print on their own while SDL looks for the device is held back when none opens: the warning
/// says it once.
std::unique_ptr<MixerOutput> OpenMixerOutput();

/// Makes the device the engine's output when it opens; otherwise the current output (the
/// silent one) stays. `mute` leaves the device untried (the player turned sound off): one line
/// in the log says so. Returns whether the device is in use.
bool UseMixerOutput(Engine& engine, bool mute = false);

}  // namespace kelp
