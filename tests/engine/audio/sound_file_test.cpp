// Effect files: what a file sets, what a wrong one says, and how its layers are laid out in the
// clip.
#include <gtest/gtest.h>

#include <string>

#include "engine/audio/sound_file.h"
#include "tests/engine/audio/audio_test_support.h"

namespace kelp {
namespace {

using audio_test::At;
using audio_test::Peak;

// A refused text is reported with the parser's message, but the test goes on with whatever s
// holds, so callers check the number of layers before they index into them.
synth::Sound Parse(const std::string& text) {
    synth::Sound s;
    std::string error;
    EXPECT_TRUE(synth::ParseSound(text, s, error)) << error;
    return s;
}

// Keys before any [layer] header belong to the first layer, apart from loop, which belongs to the
// whole sound. Most values are set to something unusual, so that a key that is read but not stored
// shows up.
TEST(SoundFile, ReadsEveryKeyOfEveryLayer) {
    const auto s = Parse(R"(# a test effect
loop = false
wave = square          # trailing comment
freq = C5 -> 880
slide = linear
duty = 0.25 -> 0.5
attack = 0.01
sustain = 0.2
decay = 0.3
fade = 2
vibrato = 6 0.5
arp = 0 4 -7.5
arp_step = 0.05
arp_loop = true
lowpass = 4000 -> 500
volume = 0.4

[layer]
wave = noise
freq = 44100
seed = 42
delay = 0.25
)");
    ASSERT_EQ(s.layers.size(), 2u);
    const auto& a = s.layers[0].tone;
    EXPECT_EQ(a.wave, synth::Wave::Square);
    // A note name is turned into a frequency by calculation, so it is compared with a tolerance.
    // Plain numbers such as 880 are compared exactly.
    EXPECT_NEAR(a.freqStart, 523.2511, 1e-3);
    EXPECT_EQ(a.freqEnd, 880);
    EXPECT_EQ(a.slide, synth::Slide::Linear);
    EXPECT_EQ(a.dutyStart, 0.25);
    EXPECT_EQ(a.dutyEnd, 0.5);
    EXPECT_EQ(a.attack, 0.01);
    EXPECT_EQ(a.sustain, 0.2);
    EXPECT_EQ(a.decay, 0.3);
    EXPECT_EQ(a.fade, 2);
    EXPECT_EQ(a.vibratoRate, 6);
    EXPECT_EQ(a.vibratoDepth, 0.5);
    EXPECT_EQ(a.arp, (std::vector<double>{0, 4, -7.5}));
    EXPECT_EQ(a.arpStep, 0.05);
    EXPECT_TRUE(a.arpLoop);
    EXPECT_EQ(a.lowpassStart, 4000);
    EXPECT_EQ(a.lowpassEnd, 500);
    EXPECT_EQ(a.volume, 0.4);
    EXPECT_EQ(s.layers[0].delay, 0);

    // The second layer starts from the defaults.
    const auto& b = s.layers[1].tone;
    // Noise may have a freq of 44100, while the mistakes below include a freq of 30000 refused for
    // being above 20000 Hz.
    EXPECT_EQ(b.wave, synth::Wave::Noise);
    EXPECT_EQ(b.seed, 42u);
    // Compared with a fresh Tone rather than a number, so the test still holds if the default
    // changes. It would fail if the 0.2 of the first layer leaked into the second.
    EXPECT_EQ(b.sustain, synth::Tone{}.sustain);
    EXPECT_EQ(b.lowpassStart, 0);
    EXPECT_TRUE(b.arp.empty());
    EXPECT_EQ(s.layers[1].delay, 0.25);
    EXPECT_FALSE(s.loop);
    // The length is the latest end of any layer, not the sum: the first ends at 0.51 s, and the
    // second, although it starts at 0.25 s, ends before that.
    EXPECT_NEAR(s.length(), 0.01 + 0.2 + 0.3, 1e-12);  // the first layer ends last
}

// A header on the first line must not leave an empty layer in front of it, so two headers give two
// layers. The carriage returns must be dropped, or the wave would be read as "sine\r" and the
// blank line would not be blank.
TEST(SoundFile, FileMayStartWithALayerHeaderAndUseCrlf) {
    const auto s = Parse("[layer]\r\nwave = sine\r\n\r\n[layer]\r\nwave = saw\r\n");
    ASSERT_EQ(s.layers.size(), 2u);
    EXPECT_EQ(s.layers[0].tone.wave, synth::Wave::Sine);
    EXPECT_EQ(s.layers[1].tone.wave, synth::Wave::Saw);
}

TEST(SoundFile, EachMistakeGivesOneMessageAtItsLine) {
    struct Case {
        const char* text;
        int line;  // 0: the message names no line
        const char* says;
    };
    const Case cases[] = {
        {"wave = sqare", 1, "unknown wave 'sqare'"},
        {"wave = sine\nfreq = 440 ->", 2, "freq wants"},
        {"freq = loud", 1, "freq wants"},
        {"freq = 0", 1, "out of range"},
        {"freq = 30000", 1, "above 20000 Hz"},
        {"freq = 1e400", 1, "freq wants"},
        {"volume = nan", 1, "volume wants a number"},
        {"volume = 2", 1, "volume = 2 is out of range"},
        {"attack = -0.1", 1, "out of range"},
        {"duty = 1.5", 1, "out of range"},
        {"wave = sine\nduty = 0.3", 2, "duty only shapes a square wave"},
        {"vibrato = 5", 1, "vibrato wants 'rate depth'"},
        {"vibrato = 500 1", 1, "vibrato = 500 1 is out of range"},
        {"arp = 0 x 7", 1, "arp wants semitone steps"},
        {"arp_step = 0", 1, "out of range"},
        {"arp_loop = maybe", 1, "arp_loop is true or false"},
        {"slide = sideways", 1, "slide is exp or linear"},
        {"lowpass = 5", 1, "out of range"},
        {"seed = 1.5", 1, "seed wants a whole number"},
        {"sustain = 0.1\n# again\nsustain = 0.2", 3, "sustain is already set on line 1"},
        {"bogus = 1", 1, "unknown key 'bogus'"},
        {"volume =", 1, "volume has no value"},
        {"= 3", 1, "expected 'key = value'"},
        {"just some words", 1, "expected 'key = value'"},
        {"\x01\x02\x03", 1, "expected 'key = value'"},
        {"wave = sine\n[lair]", 2, "unknown section '[lair]'"},
        {"wave = sine\n[layer]\n", 2, "[layer] sets no keys"},
        {"wave = sine\n[layer]\nloop = true", 3, "loop belongs before the first [layer]"},
        {"loop = true\nloop = false", 2, "loop is already set on line 1"},
        {"loop = sometimes", 1, "loop is true or false"},
        {"wave = sine\nattack = 0\nsustain = 0\ndecay = 0", 1, "no length"},
        {"wave = sine\n[layer]\nsustain = 9\ndecay = 3", 2, "the sound lasts 12.01 s"},
        {"wave = sine\n[layer]\ndelay = 9.95\nsustain = 0.1", 2, "the sound lasts"},
        {"loop = true\nwave = sine\nattack = 0\nsustain = 0", 2,
         "a looping sound needs attack or sustain"},
        {"", 0, "describes no sound"},
        {"# only a comment\n\n", 0, "describes no sound"},
        {"loop = true", 0, "describes no sound"},
    };
    for (const auto& c : cases) {
        synth::Sound s;
        std::string error;
        EXPECT_FALSE(synth::ParseSound(c.text, s, error)) << c.text;
        const std::string where = c.line > 0 ? "line " + std::to_string(c.line) + ": " : "";
        if (c.line > 0) {
            // Searching backwards from position 0 can only match at the start, so the message has
            // to begin with the line number.
            EXPECT_EQ(error.rfind(where, 0), 0u) << c.text << " -> " << error;
        } else {
            // With no line expected the prefix is empty and would match anything, so its absence
            // is tested instead.
            EXPECT_EQ(error.find("line "), std::string::npos) << c.text << " -> " << error;
        }
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " -> " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    }
}

TEST(SoundFile, AtMostSixteenLayers) {
    std::string text;
    // Each layer sets one key, because a header without keys is a mistake of its own and would
    // hide the limit.
    for (int i = 0; i < 16; ++i) text += "[layer]\nvolume = 0.01\n";
    synth::Sound s;
    std::string error;
    EXPECT_TRUE(synth::ParseSound(text, s, error)) << error;
    text += "[layer]\nvolume = 0.01\n";
    EXPECT_FALSE(synth::ParseSound(text, s, error));
    // The refusal alone could have any cause; the text shows that the limit was the reason.
    EXPECT_NE(error.find("more than 16 layers"), std::string::npos) << error;
}

// The first layer sounds from 0 to 0.1 s, the second from 0.2 to 0.3 s with a decay up to 0.35 s,
// which sets the clip's length.
TEST(SoundRender, LayersStartAtTheirDelayAndTheClipEndsWithTheLast) {
    const auto s = Parse(R"(
wave = sine
freq = 1000
attack = 0
sustain = 0.1
decay = 0
volume = 0.5
[layer]
wave = sine
freq = 3000
delay = 0.2
attack = 0
sustain = 0.1
decay = 0.05
volume = 0.5
)");
    const auto mix = synth::RenderSound(s);
    EXPECT_EQ(mix.size(), synth::SamplesFor(0.35));
    EXPECT_NEAR(audio_test::ZeroCrossingHz(mix, 0, 0.1), 1000, 20);
    EXPECT_EQ(Peak(mix, 0.1, 0.2), 0.0);  // the gap between the layers
    EXPECT_NEAR(audio_test::ZeroCrossingHz(mix, 0.2, 0.3), 3000, 60);
    // The layer keeps its own volume of 0.5 in the mix; it is not scaled down because there are
    // two.
    EXPECT_NEAR(Peak(mix, 0.2, 0.3), 0.5, 0.01);
}

// The loop is attack plus sustain, 0.05 + 0.2 = 0.25 s. The 0.1 s of decay that would follow is
// added to the first 0.1 s instead.
TEST(SoundRender, ALoopEndsWhereTheHoldEndsAndItsDecayRunsIntoTheStart) {
    const std::string body = "wave = sine\nfreq = 500\nattack = 0.05\nsustain = 0.2\ndecay = 0.1\n";
    const auto once = synth::RenderSound(Parse(body));
    const auto looped = synth::RenderSound(Parse("loop = true\n" + body));
    EXPECT_EQ(once.size(), synth::SamplesFor(0.35));
    EXPECT_EQ(looped.size(), synth::SamplesFor(0.25));
    // A one-shot rises from silence; the loop's start already carries the tail of its end.
    EXPECT_EQ(once[0], 0.0);
    // The one-shot has climbed to only a fifth of its level after 0.01 s of a 0.05 s attack, so a
    // peak this high must come from the tail.
    EXPECT_GT(Peak(looped, 0, 0.01), 0.2);
    EXPECT_GT(Peak(once, 0.25, 0.35), 0.0);
    // Past the 0.1 s tail both renders must agree to the last bit. ASSERT stops at the first
    // difference instead of reporting thousands of samples.
    for (std::size_t i = At(0.1); i < looped.size(); ++i) ASSERT_EQ(looped[i], once[i]) << i;
}

// The text is parsed and rendered twice from scratch, so noise or filter state carried over from
// one render to the next would show as a difference.
TEST(SoundRender, SameFileGivesTheSameSamples) {
    const std::string text =
        "wave = noise\nfreq = 3000\nlowpass = 4000 -> 200\n[layer]\nwave = saw\nvibrato = 7 1\n";
    EXPECT_EQ(synth::RenderSound(Parse(text)), synth::RenderSound(Parse(text)));
}

}  // namespace
}  // namespace kelp
