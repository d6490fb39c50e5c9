/*
 * Reads the text of a music loop into a Music value and renders that value to samples. ParseMusic
 * goes through the lines once, taking song keys, then instruments, then the pattern; steps can
 * only be checked once the bar size and the instrument list are settled. It then closes open bars,
 * repeats short tracks up to the longest one and checks the loop's length. RenderMusic builds on
 * those results: tracks of equal length, valid instrument indices and a pitch behind each hit. It
 * places notes with StepSample and adds them into one shared buffer.
 */
#include "engine/audio/music_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/audio/sound_text.h"

namespace kelp::synth {

namespace {

using text::AtLine;

// Each instrument is at most one track, and each track costs about a loop's length of work.
constexpr std::size_t kMaxInstruments = 16;

// Plain ASCII ranges keep the answer independent of the locale. Spaces and colons are refused, so
// a name is a single word in a section header and ends at the first colon of a pattern line.
bool ValidName(std::string_view name) {
    if (name.empty() || name.size() > 32) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

// A whole number in a range, for the song keys.
bool WholeNumber(std::string_view s, int lo, int hi, int& out) {
    double v = 0;
    // The floor test rejects 4.5 but lets 4.0 through, and NaN fails it too. The range is tested
    // before the cast, so the conversion to int can't overflow; `out` keeps its value on failure.
    if (!text::ParseNumber(s, v) || v != std::floor(v) || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

// One instrument's track while the pattern is read. It outlives a single line, so a track, or even
// one bar, may be spread over several lines. The two line numbers serve error messages only.
struct TrackBuild {
    Track track;
    int firstLine = 0;
    int lastLine = 0;
    std::size_t barSteps = 0;  // steps since the last bar line
    std::size_t bars = 0;      // bars closed so far
};

}  // namespace

// Gives 0 without tracks, which also makes the loop zero samples long.
std::size_t Music::loopSteps() const {
    std::size_t n = 0;
    for (const auto& t : tracks) n = std::max(n, t.steps.size());
    return n;
}

// At tempo 120 with 4 steps per beat, 64 steps last 64 * 60 / 480 = 8 seconds. Both divisors must
// be nonzero; the parser's ranges see to that.
double Music::loopSeconds() const {
    return static_cast<double>(loopSteps()) * 60.0 / (tempo * stepsPerBeat);
}

// Computed from the start of the loop instead of summing rounded step lengths, so rounding errors
// don't build up along the track. Steps beyond the loop's end are valid input: RenderMusic uses
// them to locate the first note of the next pass.
std::size_t Music::StepSample(std::size_t step) const {
    return static_cast<std::size_t>(
        std::llround(static_cast<double>(step) * 60.0 * kSampleRate / (tempo * stepsPerBeat)));
}

bool ParseMusic(std::string_view textIn, Music& out, std::string& error) {
    // Filled locally and moved to `out` as the last act, so a failed parse leaves the caller's
    // value as it was.
    Music music;
    enum class Section { Song, Instrument, Pattern } section = Section::Song;
    std::map<std::string, int> songKeys;
    std::map<std::string, std::size_t> instrumentIndex;
    text::ToneReader instrument(text::ToneReader::Kind::Instrument);
    std::string instrumentName;
    int instrumentLine = 0;
    bool sawPattern = false;
    std::map<std::size_t, TrackBuild> builds;  // by instrument
    // Instruments in the order their tracks first appear. The map above iterates by index instead,
    // so this list is what decides the order of music.tracks.
    std::vector<std::size_t> trackOrder;

    // Stores the instrument whose section is being left and does nothing in the other sections.
    // The size is read before the push, so it is the index the new entry gets.
    auto finishInstrument = [&]() {
        if (section != Section::Instrument) return true;
        if (!instrument.Finish(instrumentLine, error)) return false;
        instrumentIndex[instrumentName] = music.instruments.size();
        music.instruments.push_back({instrumentName, instrument.tone, instrument.has("freq")});
        return true;
    };

    // A bar must hold exactly stepsPerBar() steps, 16 with the defaults of 4 beats and 4 steps. An
    // empty bar fails as well, so a track can't open with '|' or have two in a row.
    auto closeBar = [&](TrackBuild& b, int line) {
        if (b.barSteps != music.stepsPerBar()) {
            error = AtLine(
                line,
                fmt::format("bar {} of {} has {} steps; a bar has {} ({} beats of {} steps)",
                            b.bars + 1, music.instruments[b.track.instrument].name, b.barSteps,
                            music.stepsPerBar(), music.beatsPerBar, music.stepsPerBeat));
            return false;
        }
        ++b.bars;
        b.barSteps = 0;
        return true;
    };

    for (const auto& line : text::SplitLines(textIn)) {
        const std::string_view t = line.text;
        // front() and back() need a nonempty line, so this loop depends on SplitLines handing over
        // no blank ones.
        if (t.front() == '[') {
            if (t.back() != ']') {
                error = AtLine(line.number, fmt::format("a section header ends with ']': '{}'", t));
                return false;
            }
            // A lone '[' has already failed the test for ']', so at least two characters are left
            // here and the subtraction can't wrap around.
            const auto words = text::Words(t.substr(1, t.size() - 2));
            // Has to run before the new header is checked: it enters the previous instrument in
            // instrumentIndex. Otherwise two neighbouring sections with the same name would pass
            // the duplicate test below.
            if (!finishInstrument()) return false;
            if (words.size() == 2 && words[0] == "instrument") {
                // Once the pattern starts the instrument list is fixed, so indices and references
                // taken from it while reading steps stay valid.
                if (sawPattern) {
                    error = AtLine(line.number, "instruments come before the [pattern]");
                    return false;
                }
                if (!ValidName(words[1])) {
                    error = AtLine(
                        line.number,
                        fmt::format("'{}' is not an instrument name (letters, digits, - and _)",
                                    words[1]));
                    return false;
                }
                if (music.instruments.size() == kMaxInstruments) {
                    error = AtLine(line.number,
                                   fmt::format("more than {} instruments", kMaxInstruments));
                    return false;
                }
                instrumentName = std::string(words[1]);
                if (instrumentIndex.count(instrumentName)) {
                    error = AtLine(line.number,
                                   fmt::format("instrument {} is defined twice", instrumentName));
                    return false;
                }
                section = Section::Instrument;
                // A fresh reader keeps the previous instrument's keys from carrying over into this
                // one.
                instrument = text::ToneReader(text::ToneReader::Kind::Instrument);
                instrumentLine = line.number;
            } else if (words.size() == 1 && words[0] == "pattern") {
                if (sawPattern) {
                    error =
                        AtLine(line.number, "a second [pattern]; one pattern holds all the tracks");
                    return false;
                }
                sawPattern = true;
                section = Section::Pattern;
            } else {
                error =
                    AtLine(line.number,
                           fmt::format("unknown section '{}' ([instrument NAME] or [pattern])", t));
                return false;
            }
            continue;
        }

        if (section == Section::Pattern) {
            const auto colon = t.find(':');
            if (colon == std::string_view::npos) {
                error =
                    AtLine(line.number, fmt::format("expected 'instrument: steps', not '{}'", t));
                return false;
            }
            const std::string name(text::Trim(t.substr(0, colon)));
            auto found = instrumentIndex.find(name);
            if (found == instrumentIndex.end()) {
                std::string known;
                for (const auto& i : music.instruments)
                    known += (known.empty() ? "" : ", ") + i.name;
                error = AtLine(line.number, fmt::format("unknown instrument '{}' (defined: {})",
                                                        name, known.empty() ? "none" : known));
                return false;
            }
            // An instrument that already had a line gets its existing build back, so further lines
            // extend the same track.
            auto [it, fresh] = builds.try_emplace(found->second);
            TrackBuild& b = it->second;
            if (fresh) {
                b.track.instrument = found->second;
                b.firstLine = line.number;
                trackOrder.push_back(found->second);
            }
            b.lastLine = line.number;
            const Instrument& inst = music.instruments[found->second];
            for (auto token : text::Words(t.substr(colon + 1))) {
                Step step;
                if (token == "|") {
                    // A bar line checks and resets the count but adds no step. The end of a text
                    // line does neither.
                    if (!closeBar(b, line.number)) return false;
                    continue;
                } else if (token == ".") {
                    step.cell = Cell::Hold;
                } else if (token == "-") {
                    step.cell = Cell::Rest;
                } else if (token == "x") {
                    // Rendering takes a hit's pitch from the instrument's freqStart, so the
                    // instrument must have set one; the step's own freq stays 0.
                    if (!inst.hasFreq) {
                        error =
                            AtLine(line.number, fmt::format("x plays the instrument's own pitch, "
                                                            "but [instrument {}] sets no freq",
                                                            inst.name));
                        return false;
                    }
                    step.cell = Cell::Hit;
                } else if (NoteFrequency(token, step.freq)) {
                    step.cell = Cell::Note;
                } else {
                    error = AtLine(
                        line.number,
                        fmt::format("'{}' is not a note (such as C4, F#3, Bb5), x, '.', '-' or '|'",
                                    token));
                    return false;
                }
                // Tested before the push, so a track holds at most 65536 steps.
                if (b.track.steps.size() >= 1u << 16) {
                    error = AtLine(line.number, "the track is too long");
                    return false;
                }
                b.track.steps.push_back(step);
                ++b.barSteps;
            }
            continue;
        }

        std::string_view key, value;
        if (!text::SplitKeyValue(t, key, value)) {
            error = AtLine(line.number, fmt::format("expected 'key = value', not '{}'", t));
            return false;
        }
        if (section == Section::Instrument) {
            std::string message;
            if (!instrument.Apply(key, value, line.number, message)) {
                if (key == "tempo" || key == "beats" || key == "steps")
                    message += "; song keys go before the first section";
                error = AtLine(line.number, message);
                return false;
            }
            continue;
        }
        const std::string k(key);
        if (auto seen = songKeys.find(k); seen != songKeys.end()) {
            error =
                AtLine(line.number, fmt::format("{} is already set on line {}", k, seen->second));
            return false;
        }
        bool ok = true;
        if (k == "tempo") {
            // The number lands in music.tempo before the range is tested, but a rejected one ends
            // the parse before it is used.
            ok = text::ParseNumber(value, music.tempo) && music.tempo >= 30 && music.tempo <= 300;
            if (!ok)
                error = AtLine(
                    line.number,
                    fmt::format("tempo wants beats per minute from 30 to 300, not '{}'", value));
        } else if (k == "beats") {
            ok = WholeNumber(value, 1, 16, music.beatsPerBar);
            if (!ok)
                error =
                    AtLine(line.number,
                           fmt::format("beats wants beats per bar from 1 to 16, not '{}'", value));
        } else if (k == "steps") {
            ok = WholeNumber(value, 1, 16, music.stepsPerBeat);
            if (!ok)
                error =
                    AtLine(line.number,
                           fmt::format("steps wants steps per beat from 1 to 16, not '{}'", value));
        } else {
            error =
                AtLine(line.number, fmt::format("unknown key '{}' (the song keys are tempo, beats "
                                                "and steps; tone keys go in an [instrument NAME])",
                                                k));
            ok = false;
        }
        if (!ok) return false;
        songKeys[k] = line.number;
    }
    // The text may end inside an instrument section. Finishing it here reports its errors ahead of
    // the missing pattern.
    if (!finishInstrument()) return false;

    if (trackOrder.empty()) {
        error = "the music has no tracks: add a [pattern] with lines such as 'lead: C4 . E4 G4 |'";
        return false;
    }
    for (std::size_t index : trackOrder) {
        TrackBuild& b = builds[index];
        // The last '|' of a track is optional: steps still open are checked as a full bar here,
        // while a count of 0 means the bar was already closed.
        if (b.barSteps != 0 && !closeBar(b, b.lastLine)) return false;
        // A line with nothing after the colon creates a build without steps. Refusing it here also
        // keeps the modulo below from dividing by zero.
        if (b.track.steps.empty()) {
            error = AtLine(b.firstLine,
                           fmt::format("track {} has no steps", music.instruments[index].name));
            return false;
        }
        // Pushed in trackOrder's order, so tracks[i] belongs to trackOrder[i], which the next loop
        // relies on. Only the track is moved out; the build's line numbers remain usable.
        music.tracks.push_back(std::move(b.track));
    }
    const std::size_t longest = music.loopSteps();
    for (std::size_t i = 0; i < music.tracks.size(); ++i) {
        const std::size_t n = music.tracks[i].steps.size();
        // With 16 steps to a bar and a longest track of 64, tracks of 16 or 32 steps fit. One of
        // 48 leaves a remainder of 16 and is refused, since its second pass would be cut off by
        // the loop's end.
        if (longest % n != 0) {
            error = AtLine(builds[trackOrder[i]].firstLine,
                           fmt::format("track {} lasts {} bars, which does not divide the {} bars "
                                       "of the longest track",
                                       music.instruments[trackOrder[i]].name,
                                       n / music.stepsPerBar(), music.bars()));
            return false;
        }
    }
    for (auto& t : music.tracks) {
        // The copy is needed because a vector can't insert a range of its own elements. The length
        // divides the longest one, so the repeats end exactly there: 16 steps grow to 32, 48 and
        // 64.
        const std::vector<Step> once = t.steps;
        while (t.steps.size() < longest) t.steps.insert(t.steps.end(), once.begin(), once.end());
    }
    // With the default tempo and steps a step takes 0.125 s, so 1440 steps, or 90 bars, reach 180
    // s exactly and still pass.
    if (music.loopSeconds() > kMaxMusicSeconds) {
        error = fmt::format("the loop lasts {:.1f} s; music may loop over {:g} s at most",
                            music.loopSeconds(), kMaxMusicSeconds);
        return false;
    }
    out = std::move(music);
    return true;
}

// Works through each track twice: first it collects the onsets, then it adds one tone per onset,
// because a note needs to know where the following one starts.
std::vector<double> RenderMusic(const Music& music) {
    const std::size_t loopSteps = music.loopSteps();
    std::vector<double> mix(music.loopSamples(), 0.0);
    if (mix.empty()) return mix;
    for (const auto& track : music.tracks) {
        const Instrument& inst = music.instruments[track.instrument];
        // Keeps the instrument's pitch slide in proportion at other pitches: a tone going from 400
        // to 200 has ratio 0.5, so a note at 300 ends at 150. freqStart must not be zero.
        const double ratio = inst.tone.freqEnd / inst.tone.freqStart;
        struct Onset {
            std::size_t step, held;
            double freq;
        };
        std::vector<Onset> onsets;
        for (std::size_t s = 0; s < track.steps.size(); ++s) {
            const Step& st = track.steps[s];
            if (st.cell != Cell::Note && st.cell != Cell::Hit) continue;
            std::size_t held = 1;
            // A note lasts its own step plus the holds right behind it, so 'C4 . . -' is held for
            // 3 steps. Holds that follow a rest belong to no onset and stay silent.
            while (s + held < track.steps.size() && track.steps[s + held].cell == Cell::Hold)
                ++held;
            onsets.push_back({s, held, st.cell == Cell::Hit ? inst.tone.freqStart : st.freq});
        }
        for (std::size_t k = 0; k < onsets.size(); ++k) {
            const Onset& o = onsets[k];
            // The last onset is followed by the first one of the next pass. With onsets at steps 0
            // and 12 in a loop of 16, the second has 16 as its next step; a single onset gets the
            // whole loop.
            const std::size_t next =
                k + 1 < onsets.size() ? onsets[k + 1].step : onsets[0].step + loopSteps;
            const std::size_t start = music.StepSample(o.step);
            Tone tone = inst.tone;
            tone.freqStart = o.freq;
            tone.freqEnd = o.freq * ratio;
            const double heldSeconds =
                static_cast<double>(music.StepSample(o.step + o.held) - start) / kSampleRate;
            // The attack counts as part of the held time: 0.25 s held with an attack of 0.05 s
            // leaves 0.2 s of sustain. An attack longer than the held time would make this
            // negative, hence the floor at 0.
            tone.sustain = std::max(0.0, heldSeconds - tone.attack);
            // Gives each onset of the track its own seed, including those in repeated copies, yet
            // the same seeds on each render.
            tone.seed = inst.tone.seed + static_cast<std::uint32_t>(k) * 7919u;
            AddTone(tone, mix, start, true, music.StepSample(next) - start);
        }
    }
    return mix;
}

}  // namespace kelp::synth
