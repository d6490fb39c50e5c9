#pragma once
// The tone generator behind every effect and every note of the music: one oscillator with a
// pitch slide, vibrato and arpeggio, a pulse width slide, an attack/sustain/decay envelope and
// a one-pole low-pass filter. Rendering is plain arithmetic on doubles with a fixed noise seed,
// so the same parameters always give the same samples.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kelp::synth {

constexpr int kSampleRate = 44100;

enum class Wave { Square, Triangle, Saw, Sine, Noise };
enum class Slide { Exponential, Linear };

/// "square", "triangle", ...; false for an unknown name.
bool WaveFromName(std::string_view name, Wave& out);
const char* WaveName(Wave wave);

struct Tone {
    Wave wave = Wave::Square;
    /// Pitch in Hz at the start and at the end of the tone (attack + sustain + decay). For
    /// noise: how many new random levels per second.
    double freqStart = 440;
    double freqEnd = 440;
    Slide slide = Slide::Exponential;
    /// Square only: the fraction of each cycle spent high, at the start and at the end.
    double dutyStart = 0.5;
    double dutyEnd = 0.5;
    /// Envelope, in seconds: rise from 0 to full, hold, fall back to 0.
    double attack = 0.005;
    double sustain = 0.1;
    double decay = 0.1;
    /// While holding, the level falls as exp(-fade * t): 0 holds it flat, 8 sounds plucked.
    double fade = 0;
    /// Pitch wobble: rate in Hz, depth in semitones either way.
    double vibratoRate = 0;
    double vibratoDepth = 0;
    /// Semitone offsets stepped through every `arpStep` seconds; the last one holds unless
    /// `arpLoop`.
    std::vector<double> arp;
    double arpStep = 0.1;
    bool arpLoop = false;
    /// Low-pass cut-off in Hz at the start and the end; 0 leaves the sound unfiltered.
    double lowpassStart = 0;
    double lowpassEnd = 0;
    double volume = 0.5;
    /// Noise generator seed.
    std::uint32_t seed = 1;

    double length() const { return attack + sustain + decay; }
};

/// Adds the tone to `out`, starting at sample `start`. With `wrap`, samples past the end of
/// `out` continue at its beginning (loops); without, they are dropped. With `cutAt` below the
/// tone's length (in samples from its start), the tone fades out over a few milliseconds and
/// stops there, as a note cut by the next one does.
void AddTone(const Tone& tone, std::vector<double>& out, std::size_t start, bool wrap,
             std::size_t cutAt = SIZE_MAX);

/// Number of samples for a duration in seconds (rounded up, so nothing is cut).
std::size_t SamplesFor(double seconds);

/// The equal-tempered pitch of a note such as "A4", "C#3", "Bb5" (A4 = 440 Hz); false for
/// anything else. Octaves 0 to 9.
bool NoteFrequency(std::string_view name, double& hz);

/// 16-bit samples from the mixed signal: clamped to -1..1 and rounded. Counts the samples that
/// had to be clamped in `clipped` when given.
std::vector<std::int16_t> ToPcm(const std::vector<double>& mix, std::size_t* clipped = nullptr);

}  // namespace kelp::synth
