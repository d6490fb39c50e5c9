// The tone generator, judged on its samples: pitch and slides by zero crossings, envelope
// stages by window peaks, and exact silence where a tone has ended.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/synth.h"
#include "tests/engine/audio/audio_test_support.h"

namespace kelp {
namespace {

using audio_test::Peak;
using audio_test::Render;
using audio_test::ZeroCrossingHz;
using synth::Tone;
using synth::Wave;

// A tone at constant pitch and full level that lasts exactly the given seconds. Both ends of the
// slide are set, since setting only the start would let the pitch glide to the default end. Tests
// switch on the one feature they examine and leave the rest as it is here.
Tone Steady(Wave wave, double hz, double seconds) {
    Tone t;
    t.wave = wave;
    t.freqStart = t.freqEnd = hz;
    t.attack = 0;
    t.sustain = seconds;
    t.decay = 0;
    t.volume = 1;
    return t;
}

TEST(NoteFrequency, NamesEqualTemperedPitches) {
    struct Case {
        const char* name;
        double hz;
    };
    // The octave number goes with the letter, so Cb4 is a semitone below C4 and equals B3, not B4.
    // Sharps and flats of the same pitch agree: C#4 and Db4 are both 277.1826 Hz.
    const Case cases[] = {
        {"A4", 440.0},     {"A5", 880.0},     {"A0", 27.5},      {"C4", 261.6256},
        {"C#4", 277.1826}, {"Db4", 277.1826}, {"Cb4", 246.9417}, {"B3", 246.9417},
        {"E#4", 349.2282}, {"G9", 12543.85},
    };
    for (const auto& c : cases) {
        double hz = 0;
        ASSERT_TRUE(synth::NoteFrequency(c.name, hz)) << c.name;
        // The tolerance is relative, so low and high notes are held to the same accuracy: 0.000275
        // Hz for A0, about 0.125 Hz for G9.
        EXPECT_NEAR(hz, c.hz, c.hz * 1e-5) << c.name;
    }
    // A valid name is a capital letter from A to G, at most one # or b, and a single octave digit.
    // Each of these breaks one part of that; "Ab", for instance, has no octave.
    for (const char* bad : {"", "A", "H4", "a4", "C#", "C10", "Cx4", "C-1", "C44", "#4", "Ab"}) {
        double hz = 0;
        EXPECT_FALSE(synth::NoteFrequency(bad, hz)) << bad;
    }
}

TEST(Tone, EveryPitchedWavePlaysItsFrequency) {
    for (Wave w : {Wave::Sine, Wave::Square, Wave::Triangle, Wave::Saw}) {
        for (double hz : {110.0, 440.0, 1760.0}) {
            const auto s = Render(Steady(w, hz, 0.5));
            EXPECT_NEAR(ZeroCrossingHz(s, 0.01, 0.5), hz, hz * 0.02)
                << synth::WaveName(w) << " " << hz;
            // The limits leave room on both sides of 1, as the four shapes need not peak at
            // exactly the volume.
            EXPECT_GT(Peak(s, 0, 0.5), 0.8) << synth::WaveName(w);
            EXPECT_LT(Peak(s, 0, 0.5), 1.2) << synth::WaveName(w);
        }
    }
}

TEST(Tone, SlidesFromStartToEndFrequency) {
    struct Case {
        synth::Slide slide;
        double start, end;
        double middle;  // expected pitch half-way
    };
    // Half-way, an exponential slide is at the geometric mean, sqrt(440 * 880) = 622.25, and a
    // linear one at the plain mean, 660. Downward slides follow the same rule: 600 and 750.
    const Case cases[] = {
        {synth::Slide::Exponential, 440, 880, 622.25},
        {synth::Slide::Linear, 440, 880, 660},
        {synth::Slide::Exponential, 1200, 300, 600},
        {synth::Slide::Linear, 1200, 300, 750},
    };
    for (const auto& c : cases) {
        Tone t = Steady(Wave::Sine, c.start, 2.0);
        t.freqEnd = c.end;
        t.slide = c.slide;
        const auto s = Render(t);
        // Short windows at the start, the middle and the end.
        EXPECT_NEAR(ZeroCrossingHz(s, 0, 0.02), c.start, c.start * 0.015);
        // The window is short because the pitch moves while it is measured: the linear slide from
        // 440 to 880 over 2 s changes by 4.4 Hz in these 20 ms.
        EXPECT_NEAR(ZeroCrossingHz(s, 0.99, 1.01), c.middle, c.middle * 0.015);
        EXPECT_NEAR(ZeroCrossingHz(s, 1.98, 2.0), c.end, c.end * 0.015);
    }
}

TEST(Tone, ArpeggioStepsThroughSemitones) {
    Tone t = Steady(Wave::Sine, 440, 0.4);
    t.arp = {0, 4, 7, 12};
    t.arpStep = 0.1;
    const auto s = Render(t);
    // Each step is a count of semitones above the base pitch: 4 gives 440 * 2^(4/12) = 554.37 Hz,
    // and 12 gives the octave, 880 Hz.
    const double expected[] = {440.0, 554.37, 659.26, 880.0};
    // Each window leaves out 10 ms at both ends of its step, so that no measurement straddles a
    // change of pitch.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(ZeroCrossingHz(s, k * 0.1 + 0.01, k * 0.1 + 0.09), expected[k],
                    expected[k] * 0.03)
            << k;

    // Held on the last step, or started over.
    t.sustain = 0.6;
    // At 0.51 s the sixth step would be due, index 5 in a list of four. Without looping the last
    // entry stays, 880 Hz; with it, 5 % 4 = 1 picks the second entry, 554.37 Hz.
    EXPECT_NEAR(ZeroCrossingHz(Render(t), 0.51, 0.59), 880.0, 880 * 0.03);
    t.arpLoop = true;
    EXPECT_NEAR(ZeroCrossingHz(Render(t), 0.51, 0.59), 554.37, 554.37 * 0.03);
}

TEST(Tone, VibratoSwingsThePitchBothWays) {
    Tone t = Steady(Wave::Sine, 1000, 1.0);
    t.vibratoRate = 2;   // one cycle every 0.5 s
    t.vibratoDepth = 1;  // a semitone either way
    const auto s = Render(t);
    // Around the crest (t = 0.125 s) the pitch is up, around the trough (0.375 s) down.
    EXPECT_NEAR(ZeroCrossingHz(s, 0.1, 0.15), 1059.5, 10);
    EXPECT_NEAR(ZeroCrossingHz(s, 0.35, 0.4), 943.9, 10);
}

TEST(Tone, DutyIsTheShareOfEachCycleSpentHigh) {
    for (double duty : {0.125, 0.25, 0.5, 0.75}) {
        // 441 Hz makes a cycle exactly 100 samples at 44100 Hz, so a duty of 0.25 means 25 high
        // samples in each.
        Tone t = Steady(Wave::Square, 441, 0.5);
        t.dutyStart = t.dutyEnd = duty;
        const auto s = Render(t);
        std::size_t high = 0;
        for (double v : s) high += v > 0;
        EXPECT_NEAR(static_cast<double>(high) / static_cast<double>(s.size()), duty, 0.01) << duty;
    }
}

TEST(Tone, EnvelopeRisesHoldsAndFallsToSilence) {
    Tone t = Steady(Wave::Sine, 2205, 0.2);
    t.attack = 0.1;
    t.decay = 0.2;
    t.volume = 0.8;
    // The tone lasts 0.1 + 0.2 + 0.2 = 0.5 s; the extra 0.1 s leaves room to check the silence
    // behind it.
    const auto s = Render(t, 0.1);

    // The attack is a straight ramp from silence.
    EXPECT_EQ(s[0], 0.0);
    for (int k = 0; k < 10; ++k) {
        const double end = (k + 1) * 0.01;
        // The loudest point of a rising ramp is at the window's end, so that is where the expected
        // level is taken: at 0.05 s it is 0.8 * 0.05 / 0.1 = 0.4. The 1.5 ms cover about three
        // cycles of 2205 Hz, enough to include a crest.
        EXPECT_NEAR(Peak(s, end - 0.0015, end), 0.8 * end / 0.1, 0.03) << "at " << end;
    }
    // Flat while holding.
    EXPECT_NEAR(Peak(s, 0.1, 0.15), 0.8, 0.01);
    EXPECT_NEAR(Peak(s, 0.25, 0.3), 0.8, 0.01);
    // Falling all through the decay...
    double last = 1;
    for (double from = 0.3; from < 0.5; from += 0.02) {
        const double p = Peak(s, from, from + 0.02);
        EXPECT_LT(p, last) << "at " << from;
        last = p;
    }
    EXPECT_LT(Peak(s, 0.49, 0.5), 0.01);
    // ...and nothing after it.
    EXPECT_EQ(Peak(s, 0.5, 0.6), 0.0);
}

TEST(Tone, FadeLowersTheHeldLevelExponentially) {
    Tone t = Steady(Wave::Sine, 2205, 0.5);  // 20 samples a cycle: every crest is a sample
    t.fade = 4;
    const auto s = Render(t);
    EXPECT_NEAR(Peak(s, 0, 0.002), 1.0, 0.01);
    // The level follows exp(-fade * t): after 0.25 s with a fade of 4 it is exp(-1), about 0.37,
    // and after 0.5 s exp(-2), about 0.14.
    EXPECT_NEAR(Peak(s, 0.25, 0.252), std::exp(-1.0), 0.01);
    EXPECT_NEAR(Peak(s, 0.498, 0.5), std::exp(-2.0), 0.01);
}

TEST(Tone, LowpassTakesTheEdgeOffASquare) {
    // The energy of the sample-to-sample change measures the high-frequency content.
    auto roughness = [](const std::vector<double>& s) {
        double d = 0;
        // Squaring makes the steep edges of a square wave count far more than its flat parts, and
        // those edges are what a lowpass rounds off.
        for (std::size_t i = 1; i < s.size(); ++i) d += (s[i] - s[i - 1]) * (s[i] - s[i - 1]);
        return d;
    };
    Tone open = Steady(Wave::Square, 220, 0.3);
    Tone dark = open;
    dark.lowpassStart = dark.lowpassEnd = 500;
    Tone closing = open;
    closing.lowpassStart = 8000;
    closing.lowpassEnd = 300;
    EXPECT_LT(roughness(Render(dark)), 0.5 * roughness(Render(open)));
    const auto c = Render(closing);
    // The first and the last 0.1 s of a 0.3 s tone, so the two parts do not overlap. The tone
    // itself stays the same, so the difference comes from the falling cutoff.
    const std::vector<double> early(c.begin(), c.begin() + 4410), late(c.end() - 4410, c.end());
    EXPECT_LT(roughness(late), 0.5 * roughness(early));
}

TEST(Tone, SameParametersGiveTheSameSamples) {
    for (Wave w : {Wave::Square, Wave::Triangle, Wave::Saw, Wave::Sine, Wave::Noise}) {
        // Slide, vibrato, lowpass and decay are all on, so that anything one of them carries from
        // sample to sample must start afresh in each render.
        Tone t = Steady(w, 300, 0.2);
        t.freqEnd = 900;
        t.vibratoRate = 5;
        t.vibratoDepth = 0.5;
        t.lowpassStart = 3000;
        t.lowpassEnd = 600;
        t.decay = 0.1;
        EXPECT_EQ(Render(t), Render(t)) << synth::WaveName(w);
    }
    Tone a = Steady(Wave::Noise, 44100, 0.1);
    Tone b = a;
    // Noise depends on the seed alone for its variation, so another seed must give other samples.
    b.seed = 2;
    EXPECT_NE(Render(a), Render(b));
}

TEST(Tone, NoiseDrawsNewLevelsAtItsFrequency) {
    for (double rate : {441.0, 4410.0}) {
        const auto s = Render(Steady(Wave::Noise, rate, 0.5));
        std::size_t changes = 0;
        // Counting works only because Steady has no attack or decay: on a ramp nearly every sample
        // would differ from the one before. At 441 Hz a level lasts 100 samples, which gives about
        // 220 changes in half a second.
        for (std::size_t i = 1; i < s.size(); ++i) changes += s[i] != s[i - 1];
        EXPECT_NEAR(static_cast<double>(changes), rate * 0.5, rate * 0.5 * 0.01) << rate;
        EXPECT_GT(Peak(s, 0, 0.5), 0.5);
    }
}

TEST(Tone, WrapsPastTheEndOfALoopOrStops) {
    const Tone t = Steady(Wave::Saw, 300, 0.05);  // 2205 samples
    const auto alone = Render(t);
    ASSERT_EQ(alone.size(), 2205u);

    std::vector<double> loop(3000, 0.0);
    // From 2000, 1000 samples fit before the end of the loop, and the other 1205 go on from index
    // 0. So 0 to 1204 carry the tail, and 1205 to 1999 must stay untouched.
    synth::AddTone(t, loop, 2000, true);
    for (std::size_t i = 0; i < alone.size(); ++i)
        ASSERT_EQ(loop[(2000 + i) % 3000], alone[i]) << i;
    for (std::size_t i = 1205; i < 2000; ++i) ASSERT_EQ(loop[i], 0.0) << i;

    std::vector<double> clip(2000, 0.0);
    // Without wrapping, the first 1000 samples fill the clip and the remaining 1205 are dropped;
    // the zeros before the start show that none came round.
    synth::AddTone(t, clip, 1000, false);
    for (std::size_t i = 0; i < 1000; ++i) ASSERT_EQ(clip[i], 0.0) << i;
    for (std::size_t i = 1000; i < 2000; ++i) ASSERT_EQ(clip[i], alone[i - 1000]) << i;
}

TEST(Tone, CutFadesOutAndStopsAtTheCut) {
    const Tone t = Steady(Wave::Sine, 2000, 0.2);
    std::vector<double> out(synth::SamplesFor(0.2), 0.0);
    const std::size_t cut = audio_test::At(0.1);
    synth::AddTone(t, out, 0, false, cut);
    EXPECT_NEAR(Peak(out, 0.05, 0.09), 1.0, 0.01);
    // These last 0.5 ms are one full cycle at 2000 Hz, so a low peak means that the level has
    // faded and not that the wave happened to be near zero.
    EXPECT_LT(Peak(out, 0.0995, 0.1), 0.15);
    EXPECT_EQ(Peak(out, 0.1, 0.2), 0.0);
}

TEST(ToPcm, RoundsToSixteenBitsAndCountsClipping) {
    struct Case {
        double in;
        std::int16_t out;
        bool clipped;
    };
    // Full scale is 32767 both ways, so -1 gives -32767. Half scale is 16383.5 and rounds away
    // from zero to 16384 or -16384. Exactly 1 still fits and is not counted as clipped.
    const Case cases[] = {{0, 0, false},      {0.5, 16384, false}, {-0.5, -16384, false},
                          {1, 32767, false},  {-1, -32767, false}, {1.5, 32767, true},
                          {-3, -32767, true}, {1e-6, 0, false}};
    for (const auto& c : cases) {
        // Starts at a wrong value, so the check below fails if ToPcm adds to the count or leaves
        // it alone when nothing clips.
        std::size_t clipped = 9;
        const auto pcm = synth::ToPcm({c.in}, &clipped);
        ASSERT_EQ(pcm.size(), 1u);
        EXPECT_EQ(pcm[0], c.out) << c.in;
        EXPECT_EQ(clipped, c.clipped ? 1u : 0u) << c.in;
    }
}

}  // namespace
}  // namespace kelp
