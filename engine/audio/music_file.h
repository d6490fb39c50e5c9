#pragma once
// Music loops from short text patterns (content/music/NAME.music, described in
// content/music/README.md): a tempo, a few instruments made of the same tone keys as the
// effects, and one line of steps per instrument, bar by bar.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/synth.h"

namespace kelp::synth {

struct Instrument {
    std::string name;
    /// Envelope, wave and colour of every note; its sustain is set per note.
    Tone tone;
    /// Whether the instrument sets its own pitch (`freq`), which `x` hits play.
    bool hasFreq = false;
};

enum class Cell { Rest, Note, Hit, Hold };

struct Step {
    Cell cell = Cell::Rest;
    double freq = 0;  // notes only
};

struct Track {
    std::size_t instrument = 0;  // index into Music::instruments
    std::vector<Step> steps;     // a whole number of bars
};

struct Music {
    double tempo = 120;  // beats per minute
    int beatsPerBar = 4;
    int stepsPerBeat = 4;
    std::vector<Instrument> instruments;
    std::vector<Track> tracks;

    std::size_t stepsPerBar() const { return static_cast<std::size_t>(beatsPerBar * stepsPerBeat); }
    /// Steps in the loop: those of the longest track (shorter ones repeat).
    std::size_t loopSteps() const;
    std::size_t bars() const { return loopSteps() / stepsPerBar(); }
    /// Bars × beats per bar × 60 / tempo.
    double loopSeconds() const;
    /// The sample at which a step starts (rounded to the nearest).
    std::size_t StepSample(std::size_t step) const;
    std::size_t loopSamples() const { return StepSample(loopSteps()); }
};

constexpr double kMaxMusicSeconds = 180;

/// Reads a music file. On failure returns false with one message naming the line.
bool ParseMusic(std::string_view text, Music& out, std::string& error);

/// One pass of the loop, exactly loopSamples() long; notes ringing past its end continue at its
/// start, so it repeats without a seam. Not yet clamped.
std::vector<double> RenderMusic(const Music& music);

}  // namespace kelp::synth
