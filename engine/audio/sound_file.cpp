/*
 * Reads an effect's text into tone layers and mixes them into one clip. ParseSound collects keys
 * in a ToneReader and stores the layer whenever a [layer] header or the end of the text closes it;
 * keys ahead of the first header form a layer of their own. Length limits are checked last,
 * because the loop flag changes where a layer ends. RenderSound sizes its buffer from the same
 * length().
 */
#include "engine/audio/sound_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/sound_text.h"

namespace kelp::synth {

namespace {

constexpr std::size_t kMaxLayers = 16;

// A loop leaves the decay out, since it runs on into the clip's start. Delay 0.1, attack 0.05,
// sustain 0.2 and decay 0.3 end at 0.65 s played once, but at 0.35 s looping.
double LayerEnd(const SoundLayer& layer, bool loop) {
    const Tone& t = layer.tone;
    return layer.delay + t.attack + t.sustain + (loop ? 0 : t.decay);
}

}  // namespace

double Sound::length() const {
    double end = 0;
    for (const auto& layer : layers) end = std::max(end, LayerEnd(layer, loop));
    return end;
}

bool ParseSound(std::string_view textIn, Sound& out, std::string& error) {
    using text::AtLine;
    Sound sound;
    // Runs parallel to sound.layers, so a length error can name the line of the layer at fault.
    std::vector<int> layerLines;
    text::ToneReader layer(text::ToneReader::Kind::EffectLayer);
    int layerLine = 0;  // 0: the keys before any [layer]
    int keys = 0;
    int loopLine = 0;
    int firstKeyLine = 0;

    // Closes the layer being read. Text that starts with [layer] has nothing to close at first,
    // but a header without keys is an error. A `loop` line doesn't count as a key, so on its own
    // it makes no layer.
    auto finishLayer = [&]() {
        if (layerLine == 0 && keys == 0) return true;  // nothing before the first [layer]
        if (keys == 0) {
            error = AtLine(layerLine, "[layer] sets no keys");
            return false;
        }
        const int at = layerLine > 0 ? layerLine : firstKeyLine;
        if (!layer.Finish(at, error)) return false;
        if (sound.layers.size() == kMaxLayers) {
            error = AtLine(at, fmt::format("more than {} layers", kMaxLayers));
            return false;
        }
        sound.layers.push_back({layer.tone, layer.delay});
        layerLines.push_back(at);
        return true;
    };

    const auto lines = text::SplitLines(textIn);
    for (const auto& line : lines) {
        if (line.text.front() == '[') {
            if (line.text != "[layer]") {
                error =
                    AtLine(line.number,
                           fmt::format("unknown section '{}' (an effect has only [layer] sections)",
                                       line.text));
                return false;
            }
            if (!finishLayer()) return false;
            // A new reader, so neither tone keys nor the delay carry over from the layer before.
            layer = text::ToneReader(text::ToneReader::Kind::EffectLayer);
            layerLine = line.number;
            keys = 0;
            continue;
        }
        std::string_view key, value;
        if (!text::SplitKeyValue(line.text, key, value)) {
            error = AtLine(line.number, fmt::format("expected 'key = value', not '{}'", line.text));
            return false;
        }
        // Taken out before the reader sees it, because it applies to the whole clip. It may stand
        // between the tone keys of the headerless layer.
        if (key == "loop") {
            if (layerLine != 0) {
                error = AtLine(line.number, "loop belongs before the first [layer]");
                return false;
            }
            if (loopLine != 0) {
                error =
                    AtLine(line.number, fmt::format("loop is already set on line {}", loopLine));
                return false;
            }
            if (value == "true")
                sound.loop = true;
            else if (value == "false")
                sound.loop = false;
            else {
                error = AtLine(line.number, fmt::format("loop is true or false, not '{}'", value));
                return false;
            }
            loopLine = line.number;
            continue;
        }
        std::string message;
        if (!layer.Apply(key, value, line.number, message)) {
            error = AtLine(line.number, message);
            return false;
        }
        if (keys == 0) firstKeyLine = line.number;
        ++keys;
    }
    if (!finishLayer()) return false;
    if (sound.layers.empty()) {
        error = "the file describes no sound: it sets no tone keys";
        return false;
    }
    const double length = sound.length();
    if (length > kMaxSoundSeconds) {
        // Finds the layer that sets the clip's length; on a tie the first one is named.
        std::size_t longest = 0;
        for (std::size_t i = 1; i < sound.layers.size(); ++i)
            if (LayerEnd(sound.layers[i], sound.loop) > LayerEnd(sound.layers[longest], sound.loop))
                longest = i;
        error = AtLine(layerLines[longest],
                       fmt::format("the sound lasts {:.2f} s; an effect may last {:g} s at most",
                                   length, kMaxSoundSeconds));
        return false;
    }
    // Written as a negated comparison so that NaN is refused too.
    if (!(length > 0)) {
        error =
            AtLine(layerLines.front(), "a looping sound needs attack or sustain to have a length");
        return false;
    }
    // Reached only after the checks have passed, so `out` is unchanged on failure.
    out = std::move(sound);
    return true;
}

std::vector<double> RenderSound(const Sound& sound) {
    std::vector<double> mix(SamplesFor(sound.length()), 0.0);
    for (const auto& layer : sound.layers) {
        // The delay is rounded to the nearest sample, and layers that overlap add up in the
        // buffer.
        AddTone(layer.tone, mix, static_cast<std::size_t>(std::llround(layer.delay * kSampleRate)),
                sound.loop);
    }
    return mix;
}

}  // namespace kelp::synth
