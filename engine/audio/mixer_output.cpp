/*
 * Plays clips on a real sound device through SDL_mixer. OpenMixerOutput opens the device and wraps
 * it in a Device, which owns the converted clips, the channel names and the loop handles; its
 * destructor closes everything again. A clip is converted to the device's format on first use and
 * found again by the address of its samples. Music has mixer channel 0 to itself, and effects
 * share the channels after it, picked by EffectChannels. UseMixerOutput installs the result in an
 * engine, and leaves the engine's current output alone when no device opens.
 */
#include "engine/audio/mixer_output.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#define KELP_HOLD_STDERR 1
#endif

#include "engine/audio/effect_channels.h"
#include "engine/core/log.h"

namespace kelp {

namespace {

constexpr int kMusicChannel = 0;
// Converted clips are let go (once nothing else holds their samples) past this many.
constexpr std::size_t kKeptChunks = 64;

// SDL_mixer has one device per process, so this is global: set once the device opens, cleared by
// ~Device.
bool g_open = false;

int ToMixVolume(float v) {
    // Written as a negated test so that NaN also gives 0. MIX_MAX_VOLUME is 128, so 0.5 gives 64
    // and anything above 1 gives 128.
    if (!(v > 0)) return 0;
    return static_cast<int>(std::lround(std::min(v, 1.0f) * MIX_MAX_VOLUME));
}

int EffectChannel(int index) {
    return index + 1;
}

// Sound libraries complain on stderr while SDL tries them (ALSA without a card: eight lines).
// Their text is held while the device opens and let through only if it does.
class HeldStderr {
  public:
    HeldStderr() {
#ifdef KELP_HOLD_STDERR
        // Text buffered so far must go to the real stderr, not into the temporary file.
        std::fflush(stderr);
        file_ = std::tmpfile();
        if (file_) saved_ = ::dup(STDERR_FILENO);
        // From here saved_ >= 0 means that stderr is redirected; a failed dup2 resets it, so
        // Release has nothing to restore.
        if (saved_ >= 0 && ::dup2(::fileno(file_), STDERR_FILENO) < 0) {
            ::close(saved_);
            saved_ = -1;
        }
#endif
    }
    HeldStderr(const HeldStderr&) = delete;
    ~HeldStderr() {
        Release(true);
    }

    /// Gives stderr back, with what was written meanwhile when `pass` is set.
    void Release(bool pass) {
#ifdef KELP_HOLD_STDERR
        if (saved_ >= 0) {
            // Flushed while stderr still points at the file, so that the held text ends up there.
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
            if (pass) {
                std::rewind(file_);
                char buffer[512];
                for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
                    std::fwrite(buffer, 1, n, stderr);
            }
        }
        if (file_) std::fclose(file_);
        file_ = nullptr;
#else
        (void)pass;
#endif
    }

  private:
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

}  // namespace

struct MixerOutput::Device {
    struct Converted {
        std::shared_ptr<const std::vector<std::int16_t>> samples;
        Mix_Chunk* chunk = nullptr;
        Uint8* buffer = nullptr;
    };

    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    // Keyed by the address of the samples. Each entry also holds a reference to them, so the
    // address cannot be reused by other samples while the entry exists.
    std::map<const std::vector<std::int16_t>*, Converted> chunks;
    EffectChannels effects{kEffectChannels};
    std::array<std::string, kEffectChannels + 1> names;
    float master = 1;
    std::map<int, std::pair<int, std::string>> loops;  // handle -> channel and clip
    int nextLoop = 0;
    bool warnedConvert = false;
    bool warnedPlay = false;

    // Order matters: playback stops first, the chunks go while the mixer is still open, and g_open
    // is cleared last, when another device may be opened.
    ~Device() {
        Mix_HaltChannel(-1);
        for (auto& [key, c] : chunks) Free(c);
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_open = false;
    }

    static void Free(Converted& c) {
        Mix_FreeChunk(c.chunk);  // halts any channel still playing it
        // Mix_QuickLoad_RAW does not take ownership of the buffer, so it is freed separately, and
        // after the chunk that points into it.
        SDL_free(c.buffer);
    }

    void Prune() {
        if (chunks.size() <= kKeptChunks) return;
        for (auto it = chunks.begin(); it != chunks.end();) {
            // A count of 1 means that only this map still holds the samples. Clips in use stay, so
            // the map can grow past the limit.
            if (it->second.samples.use_count() == 1) {
                Free(it->second);
                it = chunks.erase(it);
            } else {
                ++it;
            }
        }
    }

    // The clip in the device's format; null for a silent clip or a failed conversion.
    Mix_Chunk* Chunk(const AudioClip& clip) {
        if (clip.silent()) return nullptr;
        if (auto it = chunks.find(clip.samples.get()); it != chunks.end()) return it->second.chunk;
        Prune();
        SDL_AudioCVT cvt;
        const int built = SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, clip.sampleRate, format,
                                            static_cast<Uint8>(channels), frequency);
        const std::size_t bytes = clip.frames() * sizeof(std::int16_t);
        // SDL converts in place and needs len_mult times the input size, with lengths held in an
        // int. With a len_mult of 4, clips above 536870911 bytes are refused.
        if (built < 0 ||
            bytes > 0x7fffffffu / static_cast<std::size_t>(std::max(1, cvt.len_mult))) {
            if (!warnedConvert)
                log::Warn(
                    "audio: clip '{}' cannot be converted for the device ({}); it stays silent",
                    clip.name, SDL_GetError());
            warnedConvert = true;
            return nullptr;
        }
        cvt.len = static_cast<int>(bytes);
        auto* buffer =
            static_cast<Uint8*>(SDL_malloc(bytes * static_cast<std::size_t>(cvt.len_mult)));
        if (!buffer) return nullptr;
        std::memcpy(buffer, clip.samples->data(), bytes);
        cvt.buf = buffer;
        int length = cvt.len;
        if (built == 1) {
            if (SDL_ConvertAudio(&cvt) != 0) {
                SDL_free(buffer);
                return nullptr;
            }
            // The converted size can differ from the input: one second of 44100 Hz mono is 88200
            // bytes, and 176400 once it is stereo.
            length = cvt.len_cvt;
        }
        Mix_Chunk* chunk = Mix_QuickLoad_RAW(buffer, static_cast<Uint32>(length));
        if (!chunk) {
            SDL_free(buffer);
            return nullptr;
        }
        chunks[clip.samples.get()] = {clip.samples, chunk, buffer};
        return chunk;
    }

    void Play(int channel, Mix_Chunk* chunk, int loops, const std::string& name) {
        Mix_HaltChannel(channel);
        if (Mix_PlayChannel(channel, chunk, loops) < 0) {
            if (!warnedPlay) log::Warn("audio: '{}' cannot be played: {}", name, Mix_GetError());
            warnedPlay = true;
            return;
        }
        // Set only after a successful start, and kept when the clip ends, so State can report a
        // clip with playing false.
        names[static_cast<std::size_t>(channel)] = name;
    }

    ChannelState State(int channel) const {
        ChannelState s;
        s.playing = Mix_Playing(channel) != 0;
        s.clip = names[static_cast<std::size_t>(channel)];
        s.volume = static_cast<float>(Mix_Volume(channel, -1)) / MIX_MAX_VOLUME;
        return s;
    }
};

MixerOutput::MixerOutput(std::unique_ptr<Device> device) : device_(std::move(device)) {}
// Defaulted here because deleting the Device needs its full definition.
MixerOutput::~MixerOutput() = default;

std::unique_ptr<MixerOutput> OpenMixerOutput() {
    constexpr int kEffectChannels = MixerOutput::kEffectChannels;
    if (g_open) {
        log::Warn("audio: the sound device is already open; this output stays silent");
        return nullptr;
    }
    HeldStderr held;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        held.Release(false);
        log::Warn("audio: no sound device ({}); playing silently", SDL_GetError());
        return nullptr;
    }
    if (Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 2, 1024, nullptr,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE) !=
        0) {
        // Copied before SDL_QuitSubSystem, since later SDL calls can replace the error text.
        const std::string why = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        held.Release(false);
        log::Warn("audio: the sound device does not open ({}); playing silently", why);
        return nullptr;
    }
    held.Release(true);
    g_open = true;
    auto device = std::make_unique<MixerOutput::Device>();
    // Frequency and channel count may differ from those requested, so the real values are read
    // back for Chunk to convert to.
    Mix_QuerySpec(&device->frequency, &device->format, &device->channels);
    Mix_AllocateChannels(kEffectChannels + 1);
    Mix_ReserveChannels(1);
    Mix_MasterVolume(MIX_MAX_VOLUME);
    for (int ch = 0; ch <= kEffectChannels; ++ch) Mix_Volume(ch, MIX_MAX_VOLUME);
    log::Info("audio: sound device open at {} Hz, {} channels", device->frequency,
              device->channels);
    return std::unique_ptr<MixerOutput>(new MixerOutput(std::move(device)));
}

bool UseMixerOutput(Engine& engine, bool mute) {
    if (mute) {
        log::Info("audio: sound is off; the sound device is not opened");
        return false;
    }
    auto output = OpenMixerOutput();
    if (!output) return false;
    SetAudio(engine, std::move(output));
    return true;
}

void MixerOutput::PlayOneShot(const AudioClip& clip, float volume) {
    // Converted before a channel is taken, so that a clip without a chunk does not cut off another
    // effect.
    Mix_Chunk* chunk = device_->Chunk(clip);
    if (!chunk) return;
    const int index =
        device_->effects.Take([](int i) { return Mix_Playing(EffectChannel(i)) != 0; });
    const int channel = EffectChannel(index);
    Mix_Volume(channel, ToMixVolume(volume));
    device_->Play(channel, chunk, 0, clip.name);
}

int MixerOutput::StartLoop(const AudioClip& clip, float volume) {
    Mix_Chunk* chunk = device_->Chunk(clip);
    if (!chunk) return 0;
    const int index =
        device_->effects.Take([](int i) { return Mix_Playing(EffectChannel(i)) != 0; });
    const int channel = EffectChannel(index);
    Mix_Volume(channel, ToMixVolume(volume));
    device_->Play(channel, chunk, -1, clip.name);
    // The handle names the channel and what was started on it, so that a channel handed to
    // another effect since is left alone.
    device_->loops[++device_->nextLoop] = {channel, clip.name};
    // Handles count up from 1, which leaves 0 to mean that no loop started.
    return device_->nextLoop;
}

void MixerOutput::StopLoop(int handle) {
    auto it = device_->loops.find(handle);
    if (it == device_->loops.end()) return;
    // Copies, not references: the entry is erased before they are used.
    auto [channel, name] = it->second;
    device_->loops.erase(it);
    if (device_->names[channel] == name) Mix_HaltChannel(channel);
}

void MixerOutput::PlayMusic(const AudioClip& clip, bool loop, float volume) {
    // The old music ends even when the new clip is silent or cannot be converted.
    Mix_HaltChannel(kMusicChannel);
    device_->names[kMusicChannel].clear();
    Mix_Volume(kMusicChannel, ToMixVolume(volume));
    Mix_Chunk* chunk = device_->Chunk(clip);
    if (!chunk) return;
    device_->Play(kMusicChannel, chunk, loop ? -1 : 0, clip.name);
}

void MixerOutput::StopMusic() {
    Mix_HaltChannel(kMusicChannel);
}

void MixerOutput::SetMusicVolume(float volume) {
    Mix_Volume(kMusicChannel, ToMixVolume(volume));
}

void MixerOutput::SetMasterVolume(float volume) {
    // NaN and infinities become 0; clamping alone would turn positive infinity into full volume.
    device_->master = std::clamp(std::isfinite(volume) ? volume : 0.0f, 0.0f, 1.0f);
    Mix_MasterVolume(ToMixVolume(device_->master));
}

float MixerOutput::masterVolume() const {
    return device_->master;
}

MixerOutput::ChannelState MixerOutput::music() const {
    return device_->State(kMusicChannel);
}

MixerOutput::ChannelState MixerOutput::effect(int index) const {
    if (index < 0 || index >= kEffectChannels) return {};
    return device_->State(EffectChannel(index));
}

int MixerOutput::playingEffects() const {
    int n = 0;
    for (int i = 0; i < kEffectChannels; ++i) n += Mix_Playing(EffectChannel(i)) != 0;
    return n;
}

float MixerOutput::deviceMasterVolume() const {
    // Can differ from masterVolume, as the mixer works in 128 steps: 0.3 becomes 38 and reads back
    // as 0.296875.
    return static_cast<float>(Mix_MasterVolume(-1)) / MIX_MAX_VOLUME;
}

int MixerOutput::deviceFrequency() const {
    return device_->frequency;
}
int MixerOutput::deviceChannels() const {
    return device_->channels;
}

}  // namespace kelp
