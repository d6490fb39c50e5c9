/*
 * Plays an object's clip through the engine's single audio output, which lives in a per-engine
 * slot and is silent until SetAudio replaces it. Play chooses music, a looping effect or a
 * one-shot; only the looping effect leaves a handle, which Stop and OnDisable use to end it.
 */
#include "engine/audio/audio_source.h"

#include "engine/audio/audio_output.h"
#include "engine/core/engine.h"

namespace kelp {

namespace {
struct AudioSlot {
    std::unique_ptr<AudioOutput> output = std::make_unique<SilentAudio>();
};
}  // namespace

AudioOutput& Audio(Engine& engine) {
    return *engine.slots().Get<AudioSlot>().output;
}
void SetAudio(Engine& engine, std::unique_ptr<AudioOutput> o) {
    // Null is ignored, so Audio can dereference the slot's output without a check.
    if (o) engine.slots().Get<AudioSlot>().output = std::move(o);
}

void AudioSource::Awake() {
    if (playOnAwake) Play();
}

void AudioSource::Play() {
    if (!clip) return;
    playing_ = true;
    if (music) {
        Audio(engine()).PlayMusic(*clip, loop, volume);
    } else if (loop) {
        // A second Play would otherwise overwrite the handle and leave the earlier loop running
        // with nothing to stop it.
        if (loopHandle_) Audio(engine()).StopLoop(loopHandle_);
        loopHandle_ = Audio(engine()).StartLoop(*clip, volume);
    } else {
        Audio(engine()).PlayOneShot(*clip, volume);
    }
}

void AudioSource::Stop() {
    if (playing_ && music) Audio(engine()).StopMusic();
    if (loopHandle_) Audio(engine()).StopLoop(loopHandle_);
    loopHandle_ = 0;
    playing_ = false;
}

void AudioSource::OnDisable() {
    // A looping effect does not outlive its source.
    if (loopHandle_) Audio(engine()).StopLoop(loopHandle_);
    loopHandle_ = 0;
}

void AudioSource::PlayOneShot(const AudioClipRef& c, float volumeScale) {
    if (c) Audio(engine()).PlayOneShot(*c, volume * volumeScale);
}

void AudioSource::Register(Registry& r) {
    r.Register<AudioSource>("AudioSource")
        .field("clip", &AudioSource::clip)
        .field("loop", &AudioSource::loop)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .field("volume", &AudioSource::volume);
}

}  // namespace kelp
