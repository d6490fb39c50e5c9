#include "engine/audio/audio_source.h"

#include "engine/audio/audio_output.h"

namespace kelp {

namespace {
std::unique_ptr<AudioOutput>& output() {
    static std::unique_ptr<AudioOutput> o = std::make_unique<SilentAudio>();
    return o;
}
}  // namespace

AudioOutput& Audio() {
    return *output();
}
void SetAudio(std::unique_ptr<AudioOutput> o) {
    if (o) output() = std::move(o);
}

void AudioSource::Awake() {
    if (playOnAwake) Play();
}

void AudioSource::Play() {
    if (!clip) return;
    playing_ = true;
    if (music) {
        Audio().PlayMusic(*clip, loop, volume);
    } else if (loop) {
        if (loopHandle_) Audio().StopLoop(loopHandle_);
        loopHandle_ = Audio().StartLoop(*clip, volume);
    } else {
        Audio().PlayOneShot(*clip, volume);
    }
}

void AudioSource::Stop() {
    if (playing_ && music) Audio().StopMusic();
    if (loopHandle_) Audio().StopLoop(loopHandle_);
    loopHandle_ = 0;
    playing_ = false;
}

void AudioSource::OnDisable() {
    // A looping effect does not outlive its source.
    if (loopHandle_) Audio().StopLoop(loopHandle_);
    loopHandle_ = 0;
}

void AudioSource::PlayOneShot(const AudioClipRef& c, float volumeScale) {
    if (c) Audio().PlayOneShot(*c, volume * volumeScale);
}

void AudioSource::Register(Registry& r) {
    r.Register<AudioSource>("AudioSource")
        .field("clip", &AudioSource::clip)
        .field("loop", &AudioSource::loop)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .field("volume", &AudioSource::volume);
}

}  // namespace kelp
