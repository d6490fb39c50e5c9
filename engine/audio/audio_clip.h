#pragma once
// A sound, by name, with its samples once the audio loader has made them: mono 16-bit PCM at
// `sampleRate`. Headless game logic only needs the name, so a clip without samples is valid
// and plays as silence.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelp {

struct AudioClip {
    std::string name;
    /// Mono samples; null (or empty) for a silent clip. Shared, so that outputs can keep the
    /// data they converted alive for as long as they use it.
    std::shared_ptr<const std::vector<std::int16_t>> samples;
    int sampleRate = 44100;
    /// Made to repeat: the end runs on into the start without a click (music, looping effects).
    bool seamless = false;

    std::size_t frames() const { return samples ? samples->size() : 0; }
    double seconds() const {
        return sampleRate > 0 ? static_cast<double>(frames()) / sampleRate : 0.0;
    }
    bool silent() const { return frames() == 0; }
};
using AudioClipRef = std::shared_ptr<const AudioClip>;

}  // namespace kelp
