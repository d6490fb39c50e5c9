#pragma once
// Sound effects from small parameter files (content/sounds/NAME.sfx, described in
// content/sounds/README.md): one or more tone layers, mixed into one short clip.
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/synth.h"

namespace kelp::synth {

struct SoundLayer {
    Tone tone;
    double delay = 0;  // seconds from the start of the clip
};

struct Sound {
    std::vector<SoundLayer> layers;
    /// Made to repeat: the clip ends where the layers stop holding and their decays run on
    /// into its start.
    bool loop = false;

    /// Length of the clip in seconds.
    double length() const;
};

constexpr double kMaxSoundSeconds = 10;

/// Reads an effect file. On failure returns false with one message naming the line.
bool ParseSound(std::string_view text, Sound& out, std::string& error);

/// The mixed signal, one double per sample at kSampleRate (not yet clamped).
std::vector<double> RenderSound(const Sound& sound);

}  // namespace kelp::synth
