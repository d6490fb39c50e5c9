/*
 * Renders a Tone by adding its samples to a buffer of doubles, which ToPcm turns into 16-bit
 * samples once the mix is complete. For each sample AddTone works out the pitch, draws the wave,
 * filters it, scales it by the envelope and adds it. Phase, noise and filter state are locals of
 * the call, so tones do not affect each other, and their sum may pass 1 until ToPcm clamps it.
 */
#include "engine/audio/synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelp::synth {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// How long a note cut short by the next one takes to fall silent.
constexpr double kCutFade = 0.004;
// Pitch slides, vibrato, fades and filter sweeps are updated this often (0.36 ms): far finer
// than the ear follows, and it keeps the costly functions out of the per-sample work.
constexpr std::size_t kControlSamples = 16;

// Smooths the jump of a square or saw edge over one sample either side, which keeps high
// notes from sounding harsh (aliasing) at no real cost.
double Blep(double t, double dt) {
    // The correction is 0 away from the edge, climbs towards 1 just before it and restarts at -1
    // just after. With dt = 0.01, t = 0.0025 gives -0.5625 and t = 0.9975 gives 0.5625.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}

// The envelope at time t; `fadeLevel` is exp(-fade * held time), kept by the caller.
double Envelope(const Tone& tone, double t, double fadeLevel, double fadeAtEnd) {
    if (t < tone.attack) return t / tone.attack;
    const double held = t - tone.attack;
    if (held < tone.sustain) return fadeLevel;
    if (tone.decay <= 0) return 0;
    const double u = std::min(1.0, (held - tone.sustain) / tone.decay);
    // Squaring makes the fall quick at first: halfway through the decay a quarter of fadeAtEnd is
    // left. fadeAtEnd is the level at the end of the hold, so the two join without a jump.
    return fadeAtEnd * (1 - u) * (1 - u);
}

std::uint32_t NextRandom(std::uint32_t& state) {
    // A state of 0 would stay 0 for good, which is why AddTone swaps a zero seed for another
    // value.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

}  // namespace

bool WaveFromName(std::string_view name, Wave& out) {
    static constexpr std::pair<std::string_view, Wave> kNames[] = {
        {"square", Wave::Square}, {"triangle", Wave::Triangle}, {"saw", Wave::Saw},
        {"sine", Wave::Sine},     {"noise", Wave::Noise},
    };
    for (const auto& [n, w] : kNames) {
        if (n == name) {
            out = w;
            return true;
        }
    }
    return false;
}

const char* WaveName(Wave wave) {
    switch (wave) {
        case Wave::Square:
            return "square";
        case Wave::Triangle:
            return "triangle";
        case Wave::Saw:
            return "saw";
        case Wave::Sine:
            return "sine";
        case Wave::Noise:
            return "noise";
    }
    return "?";
}

std::size_t SamplesFor(double seconds) {
    if (!(seconds > 0)) return 0;
    // Taking off 1e-9 keeps rounding error from adding a sample: 0.1 s stays 4410 even if the
    // product lands a hair above.
    return static_cast<std::size_t>(std::ceil(seconds * kSampleRate - 1e-9));
}

void AddTone(const Tone& tone, std::vector<double>& out, std::size_t start, bool wrap,
             std::size_t cutAt) {
    // An empty buffer would make the wrap below divide by 0, and the pitch ratio needs freqStart
    // above 0.
    if (out.empty() || !(tone.freqStart > 0) || !(tone.freqEnd > 0)) return;
    const double sr = kSampleRate;
    const std::size_t total = SamplesFor(tone.length());
    const std::size_t count = std::min(total, cutAt);
    const std::size_t fadeSamples = SamplesFor(kCutFade);
    const double length = tone.length() > 0 ? tone.length() : 1.0;

    const bool pitchSlides = tone.freqStart != tone.freqEnd;
    const double pitchRatio = tone.freqEnd / tone.freqStart;
    const bool vibrato = tone.vibratoDepth > 0 && tone.vibratoRate > 0;
    const bool filtered = tone.lowpassStart > 0;
    const bool filterSlides = filtered && tone.lowpassEnd != tone.lowpassStart;
    const double filterRatio = filtered ? tone.lowpassEnd / tone.lowpassStart : 1.0;
    // The share of the gap to the input that the filter closes per sample: about 0.133 at 1000 Hz.
    auto filterCoefficient = [&](double cutoff) { return 1 - std::exp(-kTwoPi * cutoff / sr); };
    double filterA = filtered ? filterCoefficient(tone.lowpassStart) : 1.0;
    std::vector<double> arpRatios;
    for (double step : tone.arp) arpRatios.push_back(std::exp2(step / 12));
    const bool arp = !arpRatios.empty() && tone.arpStep > 0;
    const double fadeStep = tone.fade > 0 ? std::exp(-tone.fade / sr) : 1.0;
    const double fadeAtEnd = tone.fade > 0 ? std::exp(-tone.fade * tone.sustain) : 1.0;

    double phase = 0;
    double noisePhase = 0;
    double noiseLevel = 0;
    std::uint32_t rng = tone.seed != 0 ? tone.seed : 0x9E3779B9u;
    double filterState = 0;
    double baseFreq = tone.freqStart;
    double fadeLevel = 1;

    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / sr;
        // u follows the full length, not the cut one, so a cut note stops partway through its
        // slide.
        const double u = std::min(1.0, t / length);

        // Slides, vibrato and the filter move slowly: worked out afresh every kControlSamples.
        if (i % kControlSamples == 0) {
            baseFreq = tone.freqStart;
            if (pitchSlides) {
                // From 440 to 880 Hz, halfway is about 622 Hz on the exponential slide and 660 Hz
                // on the linear one.
                baseFreq = tone.slide == Slide::Exponential
                               ? tone.freqStart * std::pow(pitchRatio, u)
                               : tone.freqStart + (tone.freqEnd - tone.freqStart) * u;
            }
            if (vibrato)
                baseFreq *=
                    std::exp2(tone.vibratoDepth * std::sin(kTwoPi * tone.vibratoRate * t) / 12);
            if (filterSlides)
                filterA = filterCoefficient(tone.lowpassStart * std::pow(filterRatio, u));
            if (tone.fade > 0 && t > tone.attack)
                fadeLevel = std::exp(-tone.fade * (t - tone.attack));
        } else if (t > tone.attack) {
            fadeLevel *= fadeStep;
        }
        double f = baseFreq;
        if (arp) {
            const auto step = static_cast<std::size_t>(t / tone.arpStep);
            const std::size_t n = arpRatios.size();
            // With three steps of 0.1 s, at 0.45 s the step is 4: looping plays index 1, otherwise
            // index 2 holds.
            f *= arpRatios[tone.arpLoop ? step % n : std::min(step, n - 1)];
        }
        double dt = f / sr;

        double x = 0;
        switch (tone.wave) {
            case Wave::Sine:
                x = std::sin(kTwoPi * phase);
                break;
            case Wave::Triangle: {
                double p = phase + 0.25;
                if (p >= 1) p -= 1;
                x = 1 - 4 * std::abs(p - 0.5);
                break;
            }
            case Wave::Saw:
                // Blep's two windows would overlap above 0.5. The cap also slows the phase, so saw
                // and square go no higher than 22050 Hz.
                dt = std::min(dt, 0.5);
                x = 2 * phase - 1 - Blep(phase, dt);
                break;
            case Wave::Square: {
                dt = std::min(dt, 0.5);
                const double duty = tone.dutyStart + (tone.dutyEnd - tone.dutyStart) * u;
                x = phase < duty ? 1.0 : -1.0;
                x += Blep(phase, dt);
                // Moves the falling edge to 0 for Blep: with a duty of 0.25, q is 0 when phase is
                // 0.25. The correction is subtracted because this edge goes down.
                double q = phase + 1 - duty;
                if (q >= 1) q -= 1;
                x -= Blep(q, dt);
                break;
            }
            case Wave::Noise:
                noisePhase += dt;
                // At 11025 Hz dt is 0.25, so a new level comes every four samples once running.
                // The first sample draws one at once, or the noise would open with silence.
                if (i == 0 || noisePhase >= 1) {
                    if (noisePhase >= 1) noisePhase -= std::floor(noisePhase);
                    noiseLevel = static_cast<double>(NextRandom(rng) >> 8) / 8388608.0 - 1.0;
                }
                x = noiseLevel;
                break;
        }
        phase += dt;
        // floor takes off several cycles at once, since a high arpeggio step can push dt past 1.
        if (phase >= 1) phase -= std::floor(phase);

        if (filtered) {
            filterState += filterA * (x - filterState);
            x = filterState;
        }

        double level = Envelope(tone, t, fadeLevel, fadeAtEnd);
        // For a cut tone the last 177 samples fall in a line to 1/177 of the envelope. A tone cut
        // sooner than that starts already reduced.
        if (count < total && i + fadeSamples > count)
            level *= static_cast<double>(count - i) / static_cast<double>(fadeSamples);

        std::size_t at = start + i;
        if (at >= out.size()) {
            if (!wrap) break;
            // The remainder also handles a tone longer than the buffer, which then overlaps
            // itself.
            at %= out.size();
        }
        out[at] += x * level * tone.volume;
    }
}

bool NoteFrequency(std::string_view name, double& hz) {
    if (name.size() < 2 || name.size() > 3) return false;
    static constexpr int kSemitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    const char letter = name[0];
    if (letter < 'A' || letter > 'G') return false;
    int semitone = kSemitones[letter - 'A'];
    std::size_t i = 1;
    if (name.size() == 3) {
        if (name[1] == '#')
            ++semitone;
        else if (name[1] == 'b')
            --semitone;
        else
            return false;
        i = 2;
    }
    const char octave = name[i];
    if (octave < '0' || octave > '9') return false;
    // A4 gives (4 + 1) * 12 + 9 = 69, hence 440 Hz. Sharps and flats may cross the octave: Cb4
    // gives 59, the same as B3.
    const int midi = (octave - '0' + 1) * 12 + semitone;
    hz = 440.0 * std::exp2((midi - 69) / 12.0);
    return true;
}

std::vector<std::int16_t> ToPcm(const std::vector<double>& mix, std::size_t* clipped) {
    std::vector<std::int16_t> pcm(mix.size());
    std::size_t over = 0;
    for (std::size_t i = 0; i < mix.size(); ++i) {
        double v = mix[i];
        if (v > 1 || v < -1) {
            ++over;
            v = std::clamp(v, -1.0, 1.0);
        }
        // Scaling both sides by 32767 sends -1 to -32767, so -32768 is not used. The clamp has to
        // come first, as a louder value would not fit 16 bits.
        pcm[i] = static_cast<std::int16_t>(std::lround(v * 32767));
    }
    if (clipped) *clipped = over;
    return pcm;
}

}  // namespace kelp::synth
