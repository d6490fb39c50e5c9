// Music files: the loop's length from tempo and bars, where notes land and how they hold, and
// one clear message for each kind of mistake.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/audio/music_file.h"
#include "tests/engine/audio/audio_test_support.h"

namespace kelp {
namespace {

using audio_test::Peak;
using audio_test::ZeroCrossingHz;

// The error text is streamed into the expectation, so a song that should parse but does not shows
// the parser's own message. EXPECT is used because gtest's ASSERT macros cannot leave a function
// that returns a value; after a failure the calling test therefore runs on with whatever m holds.
synth::Music Parse(const std::string& text) {
    synth::Music m;
    std::string error;
    EXPECT_TRUE(synth::ParseMusic(text, m, error)) << error;
    return m;
}

// A sine instrument without slide or colour, so that pitch and timing can be read off.
const char* kPure = R"(
[instrument tone]
wave = sine
attack = 0
decay = 0.01
volume = 0.5
)";

// Every bar is closed with a bar line, the last one too: Bars(2, "C4 .") gives "C4 . | C4 . | ". A
// caller that adds another line after it must supply the line break itself.
std::string Bars(int count, const std::string& bar) {
    std::string out;
    for (int i = 0; i < count; ++i) out += bar + " | ";
    return out;
}

// Steps per beat must not affect the length, so the expected time uses only tempo, beats and bars.
TEST(MusicFile, LoopLengthFollowsTempoBeatsAndBars) {
    struct Case {
        double tempo;
        int beats, steps, bars;
    };
    // By hand: 4 bars of 4 beats at 120 bpm last 8 s, and 5 bars of 3 beats at 90 last 10 s. The
    // 132 bpm case lasts 14.5454... s, which is not a whole number of samples, so it also tests
    // the rounding.
    const Case cases[] = {
        {120, 4, 2, 4}, {100, 4, 2, 8}, {132, 4, 4, 8}, {90, 3, 2, 5}, {150, 4, 1, 2}};
    for (const auto& c : cases) {
        std::string bar;
        // A bar must hold exactly beats * steps cells. One note followed by holds fills it, so
        // {90, 3, 2, 5} gets "C4" and five dots.
        for (int i = 0; i < c.beats * c.steps; ++i) bar += i == 0 ? "C4 " : ". ";
        // Song keys have to come before the first section, so kPure follows them; its leading line
        // break ends the steps line. std::to_string writes the tempo with decimals, as in
        // "120.000000".
        const std::string text = "tempo = " + std::to_string(c.tempo) +
                                 "\nbeats = " + std::to_string(c.beats) +
                                 "\nsteps = " + std::to_string(c.steps) + kPure +
                                 "[pattern]\ntone: " + Bars(c.bars, bar);
        const auto m = Parse(text);
        const double seconds = c.bars * c.beats * 60.0 / c.tempo;
        EXPECT_EQ(m.bars(), static_cast<std::size_t>(c.bars));
        EXPECT_NEAR(m.loopSeconds(), seconds, 1e-9);
        const auto mix = synth::RenderMusic(m);
        // The whole loop is rounded once. At 132 bpm with 4 steps a beat, a step is about 5011.36
        // samples; cutting each of the 128 steps to 5011 would leave the loop 47 samples short of
        // the expected 641455.
        EXPECT_EQ(mix.size(), static_cast<std::size_t>(std::llround(seconds * synth::kSampleRate)))
            << c.tempo;
    }
}

// With 2 beats of 2 steps a bar has 4 cells. The second tone line continues the first, so that
// track has three bars.
TEST(MusicFile, ReadsStepsAndRepeatsShorterTracks) {
    const auto m = Parse(std::string("tempo = 120\nbeats = 2\nsteps = 2\n") + kPure + R"(
[instrument drum]
wave = noise
freq = 3000
[pattern]
tone: C4 . - F#4 | Bb3 . . . |
tone: A4 - - - |
drum: x - x . |
)");
    // Three pattern lines make two tracks, because lines for the same instrument are joined. The
    // ASSERTs on sizes here and below stop the test before it indexes a vector that is too short.
    ASSERT_EQ(m.tracks.size(), 2u);
    const auto& tone = m.tracks[0].steps;
    ASSERT_EQ(tone.size(), 12u);
    using synth::Cell;
    // A dot holds the note before it and a dash is a rest.
    const Cell cells[] = {Cell::Note, Cell::Hold, Cell::Rest, Cell::Note, Cell::Note, Cell::Hold,
                          Cell::Hold, Cell::Hold, Cell::Note, Cell::Rest, Cell::Rest, Cell::Rest};
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(tone[i].cell, cells[i]) << i;
    // F#4 lies 3 semitones below A4, 440 * 2^(-3/12) = 369.994 Hz; Bb3 lies 11 below, which gives
    // 233.082 Hz.
    EXPECT_NEAR(tone[3].freq, 369.994, 1e-2);
    EXPECT_NEAR(tone[4].freq, 233.082, 1e-2);
    // The one-bar drum track repeats under the three bars of the tune.
    const auto& drum = m.tracks[1].steps;
    ASSERT_EQ(drum.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(drum[i].cell, drum[i % 4].cell) << i;
    // The loop above only compares the drum track with itself and would pass if every cell were a
    // rest. This pins the x at the start of the second bar to a hit.
    EXPECT_EQ(drum[4].cell, Cell::Hit);
}

// The A4 fills steps 2 to 5 (0.5 to 1.5 s), the E5 step 6 (up to 1.75 s) and the kick step 7 (up
// to 2 s). The pitch windows keep 0.02 s clear of these borders, longer than the 0.01 s decays, so
// that each one hears a single note.
TEST(MusicRender, NotesStartOnTheirStepAtTheirPitch) {
    // 120 bpm, 2 steps a beat: a step is 0.25 s.
    const auto m =
        Parse(std::string("tempo = 120\nbeats = 4\nsteps = 2\n") + kPure +
              "[instrument kick]\nwave = sine\nfreq = 110\nattack = 0\ndecay = 0.01\nvolume = 0.5\n"
              "[pattern]\ntone: - - A4 . . . E5 - |\nkick: - - - - - - - x |");
    const auto mix = synth::RenderMusic(m);
    ASSERT_EQ(mix.size(), synth::SamplesFor(2.0));
    // Silent until the A4 (but for the last hit's short tail, which runs on into the start).
    EXPECT_EQ(Peak(mix, 0.02, 0.5), 0.0);
    // The sample after the step's first is tested, since a sine can start at exactly zero.
    EXPECT_NE(mix[m.StepSample(2) + 1], 0.0);
    EXPECT_NEAR(ZeroCrossingHz(mix, 0.52, 1.48), 440, 5);
    EXPECT_NEAR(ZeroCrossingHz(mix, 1.52, 1.73), 659.26, 8);
    EXPECT_NEAR(ZeroCrossingHz(mix, 1.77, 1.98), 110, 8);  // an x hit plays the instrument's freq
}

// One step a beat at 120 bpm makes a step 0.5 s and the bar 2 s.
TEST(MusicRender, HoldKeepsANoteSoundingAndRestLetsItDecay) {
    const std::string head =
        std::string("tempo = 120\nbeats = 4\nsteps = 1\n") + kPure + "[pattern]\n";
    const auto held = synth::RenderMusic(Parse(head + "tone: A4 . . . |"));
    const auto rested = synth::RenderMusic(Parse(head + "tone: A4 - - . |"));
    EXPECT_NEAR(Peak(held, 1.4, 1.9), 0.5, 0.01);
    EXPECT_NEAR(Peak(rested, 0.1, 0.45), 0.5, 0.01);
    // The window also covers the last cell, a hold that follows rests: it prolongs the silence and
    // does not bring the A4 back.
    EXPECT_EQ(Peak(rested, 0.52, 1.9), 0.0);  // decay of 0.01 s after the first step, then nothing
}

// Left alone, the A4 would hold for its 0.25 s step and then decay for 3 s, far past the E5 at
// step 4, which is 1 s in.
TEST(MusicRender, TheNextNoteCutsARingingOne) {
    const auto m = Parse(R"(
tempo = 120
beats = 4
steps = 2
[instrument bell]
wave = sine
attack = 0
decay = 3
volume = 0.5
[pattern]
bell: A4 - - - E5 - - - |
)");
    const auto mix = synth::RenderMusic(m);
    const std::size_t second = m.StepSample(4);
    // Still ringing loudly a little before the next note, silent right at it.
    EXPECT_GT(Peak(mix, 0.5, 0.6), 0.3);
    // The note must already have faded just before the cut; stopping at full level would make a
    // jump in the samples.
    EXPECT_LT(std::abs(mix[second - 1]), 0.02);
    EXPECT_NEAR(ZeroCrossingHz(mix, 1.02, 1.5), 659.26, 8);
}

// The A4 sits on the last step, 1.75 to 2 s, and its 0.3 s decay wraps round to the first 0.3 s of
// the loop. From there to its own start the loop is silent.
TEST(MusicRender, NotesRingingAtTheEndCarryOnAtTheStart) {
    const auto m = Parse(std::string("tempo = 120\nbeats = 4\nsteps = 2\n") +
                         "[instrument pad]\nwave = sine\nattack = 0\ndecay = 0.3\nvolume = 0.5\n"
                         "[pattern]\npad: - - - - - - - A4 |");
    const auto mix = synth::RenderMusic(m);
    EXPECT_GT(Peak(mix, 0, 0.05), 0.2);
    EXPECT_EQ(Peak(mix, 0.35, 1.7), 0.0);
    EXPECT_EQ(mix, synth::RenderMusic(m));
}

TEST(MusicFile, EachMistakeGivesOneMessageAtItsLine) {
    const std::string pure = kPure;  // lines 2 to 6
    std::string many;
    for (int i = 0; i < 17; ++i) many += "[instrument i" + std::to_string(i) + "]\n";
    struct Case {
        std::string text;
        int line;  // 0: the message names no line
        const char* says;
    };
    const Case cases[] = {
        {"tempo = 500", 1, "tempo wants beats per minute from 30 to 300"},
        {"tempo = fast", 1, "tempo wants"},
        {"beats = 2.5", 1, "beats wants beats per bar"},
        {"steps = 0", 1, "steps wants steps per beat"},
        {"tempo = 120\ntempo = 90", 2, "tempo is already set on line 1"},
        {"speed = 3", 1, "unknown key 'speed'"},
        {"tempo 120", 1, "expected 'key = value'"},
        {"[instrument]", 1, "unknown section"},
        {"[instrument a b]", 1, "unknown section"},
        {"[instrument lead", 1, "a section header ends with ']'"},
        {"[instrument no!]", 1, "not an instrument name"},
        {"[chorus]", 1, "unknown section '[chorus]'"},
        {pure + "[instrument tone]", 7, "instrument tone is defined twice"},
        {pure + "sustain = 1", 7, "sustain has no use in an instrument"},
        {pure + "tempo = 90", 7, "song keys go before the first section"},
        {pure + "vibrato = fast", 7, "vibrato wants 'rate depth'"},
        {pure + "[pattern]\nlead: C4 . . . . . . . . . . . . . . . |", 8,
         "unknown instrument 'lead' (defined: tone)"},
        {"[pattern]\nlead: C4", 2, "unknown instrument 'lead' (defined: none)"},
        {pure + "[pattern]\ntone C4 . . .", 8, "expected 'instrument: steps'"},
        {pure + "[pattern]\ntone: C4 . . . . . . . . . . . . . . |", 8,
         "bar 1 of tone has 15 steps; a bar has 16 (4 beats of 4 steps)"},
        {pure + "[pattern]\ntone: " + Bars(1, "C4 . . . . . . . . . . . . . . .") +
             "\ntone: C4 . . . . . . . . . . . . . . . .",
         9, "bar 2 of tone has 17 steps"},
        {pure + "[pattern]\ntone: " + Bars(1, "C4 . . . . . . . . . . . . . . .") +
             "\ntone: C4 . .",
         9, "bar 2 of tone has 3 steps"},
        {pure + "[pattern]\ntone: C4 H4 . . . . . . . . . . . . . . |", 8, "'H4' is not a note"},
        {pure + "[pattern]\ntone: x . . . . . . . . . . . . . . . |", 8, "sets no freq"},
        {pure + "[instrument hat]\nwave = noise\nfreq = 9000\n[pattern]\ntone: " +
             Bars(2, "C4 . . . . . . . . . . . . . . .") +
             "\nhat: " + Bars(3, "x . . . . . . . . . . . . . . ."),
         11, "track tone lasts 2 bars, which does not divide the 3 bars of the longest track"},
        {pure + "[pattern]\ntone:", 8, "track tone has no steps"},
        {pure, 0, "the music has no tracks"},
        {pure + "[pattern]\n[pattern]", 8, "a second [pattern]"},
        {pure + "[pattern]\ntone: " + Bars(1, "C4 . . . . . . . . . . . . . . .") +
             "\n[instrument late]",
         9, "instruments come before the [pattern]"},
        {many, 17, "more than 16 instruments"},
        {"tempo = 30\nbeats = 16\nsteps = 1\n" + pure +
             "[pattern]\ntone: " + Bars(6, "C4 . . . . . . . . . . . . . . ."),
         0, "the loop lasts 192.0 s"},
    };
    for (const auto& c : cases) {
        synth::Music m;
        std::string error;
        EXPECT_FALSE(synth::ParseMusic(c.text, m, error)) << c.text;
        const std::string where = c.line > 0 ? "line " + std::to_string(c.line) + ": " : "";
        if (c.line > 0) {
            // rfind with position 0 can only match at the very start, so this means "begins with".
            EXPECT_EQ(error.rfind(where, 0), 0u) << c.text << "\n -> " << error;
        } else {
            // An empty prefix would match every message, so a case without a line checks that none
            // is mentioned.
            EXPECT_EQ(error.find("line "), std::string::npos) << c.text << "\n -> " << error;
        }
        // Without this, a text refused for some other reason on the same line would still pass.
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << "\n -> " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    }
}

}  // namespace
}  // namespace kelp
