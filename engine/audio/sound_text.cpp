/*
 * Turns the text of a sound or music file into numbers and fills a Tone from them. SplitLines cuts
 * the text into numbered lines, SplitKeyValue parts key from value, and ToneReader::Apply checks
 * one pair at a time and stores it. Finish comes last, because some checks depend on several keys.
 * The string views point into the caller's text, which has to outlive them.
 */
#include "engine/audio/sound_text.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace kelp::synth::text {

namespace {

// '\n' is missing here because SplitLines cuts at it; '\r' counts, so Windows line endings are
// trimmed away.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// A pitch: a number of Hz or a note name such as C5.
bool ParseFrequency(std::string_view s, double& hz) {
    return ParseNumber(s, hz) || NoteFrequency(s, hz);
}

// "a" or "a -> b"; `end` is `start` when there is no arrow.
template <class ParseOne>
bool ParseRange(std::string_view s, double& start, double& end, ParseOne parse) {
    // The first arrow splits the text, so "440 -> 220" gives 440 and 220. A second arrow stays in
    // the right half and makes its parse fail, as does an empty side.
    const auto arrow = s.find("->");
    if (arrow == std::string_view::npos) {
        if (!parse(Trim(s), start)) return false;
        end = start;
        return true;
    }
    // `start` may already be written when the right half fails, so false does not mean the outputs
    // are unchanged.
    return parse(Trim(s.substr(0, arrow)), start) && parse(Trim(s.substr(arrow + 2)), end);
}

bool ParseBool(std::string_view s, bool& out) {
    if (s == "true" || s == "yes" || s == "on")
        out = true;
    else if (s == "false" || s == "no" || s == "off")
        out = false;
    else
        return false;
    return true;
}

bool InRange(double v, double lo, double hi) {
    return v >= lo && v <= hi;
}

std::string RangeText(double lo, double hi) {
    return fmt::format("{:g} to {:g}", lo, hi);
}

}  // namespace

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    int number = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Blank and comment lines count too, although they are dropped below, so the numbers match
        // what an editor shows.
        ++number;
        // A comment starts at a '#' that opens the line or follows a blank ("F#4" is a note).
        for (std::size_t i = 0; i < line.size(); ++i) {
            // In "freq = F#4 # lead" the first '#' follows an F and stays, the second follows a
            // space and cuts, which leaves "freq = F#4" after the trim.
            if (line[i] == '#' && (i == 0 || IsBlank(line[i - 1]))) {
                line = line.substr(0, i);
                break;
            }
        }
        line = Trim(line);
        if (!line.empty()) lines.push_back({number, line});
    }
    return lines;
}

std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsBlank(s[i])) ++i;
        std::size_t j = i;
        while (j < s.size() && !IsBlank(s[j])) ++j;
        if (j > i) words.push_back(s.substr(i, j - i));
        i = j;
    }
    return words;
}

bool ParseNumber(std::string_view s, double& out) {
    if (s.empty()) return false;
    // std::from_chars does not accept a leading plus.
    if (s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end check refuses leftovers such as "12x", and isfinite refuses "inf" and "nan", which
    // from_chars reads. `out` keeps its old value on failure.
    if (ec != std::errc{} || end != s.data() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

std::string AtLine(int line, std::string_view message) {
    return fmt::format("line {}: {}", line, message);
}

bool SplitKeyValue(std::string_view line, std::string_view& key, std::string_view& value) {
    // Later '=' signs belong to the value. An empty value still passes here; Apply is what refuses
    // it.
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return !key.empty();
}

int ToneReader::lineOf(const std::string& key) const {
    auto it = lines_.find(key);
    return it == lines_.end() ? 0 : it->second;
}

bool ToneReader::Apply(std::string_view keyView, std::string_view value, int line,
                       std::string& error) {
    const std::string key(keyView);
    const bool instrument = kind_ == Kind::Instrument;
    if (auto it = lines_.find(key); it != lines_.end()) {
        error = fmt::format("{} is already set on line {}", key, it->second);
        return false;
    }
    if (value.empty()) {
        error = fmt::format("{} has no value", key);
        return false;
    }
    // Writes `out` after both checks have passed, so a refused value leaves the tone's field
    // alone. With attack = 12 the message ends in "(0 to 10 s)".
    auto number = [&](double lo, double hi, double& out, const char* unit) {
        double v = 0;
        if (!ParseNumber(value, v)) {
            error = fmt::format("{} wants a number{}, not '{}'", key, unit, value);
            return false;
        }
        if (!InRange(v, lo, hi)) {
            error =
                fmt::format("{} = {} is out of range ({}{})", key, value, RangeText(lo, hi), unit);
            return false;
        }
        out = v;
        return true;
    };
    // Reads one value or a slide straight into the tone and checks both ends afterwards, so a
    // refused value may already be stored. Checking the ends is enough, since the slides in
    // AddTone stay between them.
    auto range = [&](double lo, double hi, double& a, double& b, bool pitch, const char* unit) {
        bool ok = pitch ? ParseRange(value, a, b, ParseFrequency)
                        : ParseRange(value, a, b, [](std::string_view s, double& v) {
                              return ParseNumber(s, v);
                          });
        if (!ok) {
            error =
                fmt::format("{} wants {} or 'start -> end', not '{}'", key,
                            pitch ? "a frequency in Hz or a note such as C5" : "a number", value);
            return false;
        }
        if (!InRange(a, lo, hi) || !InRange(b, lo, hi)) {
            error =
                fmt::format("{} = {} is out of range ({}{})", key, value, RangeText(lo, hi), unit);
            return false;
        }
        return true;
    };

    bool ok = true;
    if (key == "wave") {
        if (!WaveFromName(value, tone.wave)) {
            error = fmt::format("unknown wave '{}' (square, triangle, saw, sine or noise)", value);
            ok = false;
        }
    } else if (key == "freq") {
        // A minimum of 1 Hz keeps the pitch above zero, which AddTone needs because it divides by
        // freqStart. The upper limit is the one for noise; Finish applies a lower one to other
        // waves, as the wave key may come after this one.
        ok = range(1, kSampleRate, tone.freqStart, tone.freqEnd, true, " Hz");
    } else if (key == "slide") {
        if (value == "exp")
            tone.slide = Slide::Exponential;
        else if (value == "linear")
            tone.slide = Slide::Linear;
        else {
            error = fmt::format("slide is exp or linear, not '{}'", value);
            ok = false;
        }
    } else if (key == "duty") {
        // The limits stop short of 0 and 1, where the square would stay at one level and make no
        // tone.
        ok = range(0.01, 0.99, tone.dutyStart, tone.dutyEnd, false, "");
    } else if (key == "attack") {
        ok = number(0, 10, tone.attack, " s");
    } else if (key == "sustain") {
        if (instrument) {
            error = "sustain has no use in an instrument: a note holds as long as the pattern says";
            ok = false;
        } else {
            ok = number(0, 10, tone.sustain, " s");
        }
    } else if (key == "decay") {
        ok = number(0, 10, tone.decay, " s");
    } else if (key == "fade") {
        ok = number(0, 100, tone.fade, " per s");
    } else if (key == "vibrato") {
        const auto w = Words(value);
        double rate = 0, depth = 0;
        // Both numbers go through locals so that the tone takes rate and depth together or not at
        // all.
        if (w.size() != 2 || !ParseNumber(w[0], rate) || !ParseNumber(w[1], depth)) {
            error = fmt::format("vibrato wants 'rate depth' (Hz, semitones), not '{}'", value);
            ok = false;
        } else if (!InRange(rate, 0, 50) || !InRange(depth, 0, 12)) {
            error =
                fmt::format("vibrato = {} is out of range (rate 0 to 50 Hz, depth 0 to 12)", value);
            ok = false;
        } else {
            tone.vibratoRate = rate;
            tone.vibratoDepth = depth;
        }
    } else if (key == "arp") {
        tone.arp.clear();
        for (auto w : Words(value)) {
            double step = 0;
            if (!ParseNumber(w, step) || !InRange(step, -48, 48)) {
                error = fmt::format("arp wants semitone steps from -48 to 48, not '{}'", w);
                ok = false;
                break;
            }
            tone.arp.push_back(step);
        }
        if (ok && tone.arp.size() > 64) {
            error = "arp has more than 64 steps";
            ok = false;
        }
    } else if (key == "arp_step") {
        // The lower limit is above 0 because AddTone divides by this step.
        ok = number(0.005, 10, tone.arpStep, " s");
    } else if (key == "arp_loop") {
        if (!ParseBool(value, tone.arpLoop)) {
            error = fmt::format("arp_loop is true or false, not '{}'", value);
            ok = false;
        }
    } else if (key == "lowpass") {
        // 0 means unfiltered in a Tone but is refused here, so a section gets no filter by leaving
        // the key out.
        ok = range(20, 20000, tone.lowpassStart, tone.lowpassEnd, false, " Hz");
    } else if (key == "volume") {
        ok = number(0, 1, tone.volume, "");
    } else if (key == "seed") {
        double s = 0;
        // The limit is 2^32 - 1, the largest std::uint32_t. A double holds whole numbers of that
        // size exactly, so the cast loses nothing; 1.5 fails the floor test.
        if (!ParseNumber(value, s) || s != std::floor(s) || !InRange(s, 0, 4294967295.0)) {
            error = fmt::format("seed wants a whole number from 0 to 4294967295, not '{}'", value);
            ok = false;
        } else {
            tone.seed = static_cast<std::uint32_t>(s);
        }
    } else if (key == "delay" && !instrument) {
        ok = number(0, 10, delay, " s");
    } else {
        error = fmt::format("unknown key '{}'", key);
        ok = false;
    }
    // A key is recorded once its value is accepted, so has() and lineOf() speak of accepted keys.
    if (ok) lines_[key] = line;
    return ok;
}

bool ToneReader::Finish(int sectionLine, std::string& error) {
    if (tone.wave != Wave::Noise && (tone.freqStart > 20000 || tone.freqEnd > 20000)) {
        error = AtLine(lineOf("freq"),
                       "a tone above 20000 Hz cannot be heard (only noise may go higher)");
        return false;
    }
    // Asks whether the key was set, since the default duty is in the tone whatever its wave.
    if (tone.wave != Wave::Square && has("duty")) {
        error = AtLine(lineOf("duty"),
                       fmt::format("duty only shapes a square wave, not {}", WaveName(tone.wave)));
        return false;
    }
    // The default times add up to 0.205 s, so a section gets here by setting all three to 0.
    if (kind_ == Kind::EffectLayer && !(tone.length() > 0)) {
        error = AtLine(sectionLine, "the sound has no length: attack + sustain + decay is 0");
        return false;
    }
    // Clears the default 0.1 s, which the text cannot do because Apply refuses sustain for an
    // instrument.
    if (kind_ == Kind::Instrument) tone.sustain = 0;
    return true;
}

}  // namespace kelp::synth::text
