#pragma once
// Measurements on rendered samples, so that the tests can check what a sound does (its pitch,
// its level over time) rather than how it is computed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/audio/synth.h"
#include "engine/core/log.h"

namespace kelp::audio_test {

inline std::string ContentDir() {
    return KELP_CONTENT_DIR;
}

inline std::size_t At(double seconds) {
    return static_cast<std::size_t>(std::llround(seconds * synth::kSampleRate));
}

/// The tone alone, in a buffer with `extra` seconds of room after it.
inline std::vector<double> Render(const synth::Tone& tone, double extra = 0) {
    std::vector<double> out(synth::SamplesFor(tone.length() + extra), 0.0);
    synth::AddTone(tone, out, 0, false);
    return out;
}

/// Pitch estimate over [from, to) seconds from the zero crossings: half-cycles counted between
/// the first and the last crossing, each placed between its two samples. Good for tones whose
/// wave crosses zero twice a cycle (all but noise).
inline double ZeroCrossingHz(const std::vector<double>& s, double from, double to) {
    const std::size_t a = At(from), b = std::min(At(to), s.size());
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = a + 1; i < b; ++i) {
        if ((s[i - 1] < 0) == (s[i] < 0)) continue;
        const double where = static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]);
        if (first < 0) first = where;
        last = where;
        ++crossings;
    }
    if (crossings < 2) return 0;
    return (crossings - 1) / 2.0 / ((last - first) / synth::kSampleRate);
}

/// Largest magnitude over [from, to) seconds.
inline double Peak(const std::vector<double>& s, double from, double to) {
    double p = 0;
    for (std::size_t i = At(from); i < std::min(At(to), s.size()); ++i)
        p = std::max(p, std::abs(s[i]));
    return p;
}

/// Errors logged since the fixture started.
inline std::vector<std::string> LoggedErrors() {
    std::vector<std::string> out;
    for (const auto& l : log::Captured())
        if (l.level == log::Level::Error) out.push_back(l.text);
    return out;
}
inline std::vector<std::string> LoggedWarnings() {
    std::vector<std::string> out;
    for (const auto& l : log::Captured())
        if (l.level == log::Level::Warning) out.push_back(l.text);
    return out;
}

/// Quiet console, fresh capture.
class QuietLog : public ::testing::Test {
  protected:
    void SetUp() override {
        log::SetConsole(false);
        log::ClearCaptured();
    }
    void TearDown() override { log::SetConsole(true); }
};

}  // namespace kelp::audio_test
