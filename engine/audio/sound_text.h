#pragma once
// What the effect and music files have in common: lines of `key = value` with # comments,
// [section] headers, and the keys that describe one tone (see content/sounds/README.md).
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/synth.h"

namespace kelp::synth::text {

struct Line {
    int number;             // 1-based
    std::string_view text;  // comment and surrounding blanks removed; never empty
};

/// The meaningful lines of a file.
std::vector<Line> SplitLines(std::string_view text);
std::string_view Trim(std::string_view s);
/// Blank-separated words.
std::vector<std::string_view> Words(std::string_view s);
/// A finite decimal number, nothing else around it.
bool ParseNumber(std::string_view s, double& out);

/// "line 7: message".
std::string AtLine(int line, std::string_view message);

/// Splits `key = value`; false when there is no '=' or no key.
bool SplitKeyValue(std::string_view line, std::string_view& key, std::string_view& value);

/// Fills a Tone from the keys of one section, remembering where each key was set so that a
/// value that only turns out wrong later (with the section's other keys) is reported at its
/// own line.
class ToneReader {
  public:
    enum class Kind { EffectLayer, Instrument };
    explicit ToneReader(Kind kind) : kind_(kind) {}

    /// One `key = value` line. Returns false with a message (without the line) when the key is
    /// unknown here, set twice, or its value is wrong.
    bool Apply(std::string_view key, std::string_view value, int line, std::string& error);
    /// Checks that need the whole section. Returns false with a full "line N: ..." message.
    bool Finish(int sectionLine, std::string& error);

    bool has(const std::string& key) const { return lines_.count(key) != 0; }
    int lineOf(const std::string& key) const;

    Tone tone;
    double delay = 0;  // effect layers only

  private:
    Kind kind_;
    std::map<std::string, int> lines_;
};

}  // namespace kelp::synth::text
