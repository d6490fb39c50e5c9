// The clip loader on the shipped content and on broken content: every sound of the game loads,
// is audible and stays below full scale; a bad file gives one error and a silent clip.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "engine/audio/audio_loader.h"
#include "engine/core/engine.h"
#include "tests/engine/audio/audio_test_support.h"

namespace kelp {
namespace {

namespace fs = std::filesystem;
using audio_test::LoggedErrors;
using audio_test::LoggedWarnings;

// Follows the samples pointer without a check, so the clip must have samples, which is why callers
// test for silence first. An empty list gives 0.
std::int16_t PeakOf(const AudioClip& clip) {
    int peak = 0;
    for (std::int16_t s : *clip.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return static_cast<std::int16_t>(peak);
}

// Returns the bare names, without folder or extension, which is the form LoadAudioClip takes. The
// extension includes its dot, and subfolders are not searched.
std::set<std::string> FilesIn(const std::string& dir, const std::string& ext) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(audio_test::ContentDir() + "/" + dir))
        if (e.path().extension() == ext) names.insert(e.path().stem().string());
    return names;
}

class ShippedAudio : public audio_test::QuietLog {};

TEST_F(ShippedAudio, EveryEffectTheGameNamesIsThere) {
    const auto shipped = FilesIn("sounds", ".sfx");
    // The check runs one way: a name listed here must have a file, while further files are
    // allowed.
    for (const char* name :
         {"jump",      "land",        "wall-slide", "coin",      "health",    "ammo",
          "hurt",      "death",       "melee",      "shot",      "hit",       "checkpoint",
          "hurry-up",  "time-up",     "finish",     "game-over", "click",     "spring",
          "block-hit", "block-break", "boss-roar",  "boss-hit",  "boss-death"})
        EXPECT_TRUE(shipped.count(name)) << name;
    const auto music = FilesIn("music", ".music");
    for (const char* name : {"menu", "level", "boss", "reef", "cliffs"})
        EXPECT_TRUE(music.count(name)) << name;
}

TEST_F(ShippedAudio, EveryEffectLoadsShortAudibleAndUnclipped) {
    // Goes by the files on disk and not by the list above, so a newly added effect is measured
    // without a change here.
    for (const auto& name : FilesIn("sounds", ".sfx")) {
        const auto clip = LoadAudioClip(audio_test::ContentDir(), name);
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->name, name);
        // Fatal, because the measurements below read the samples.
        ASSERT_FALSE(clip->silent()) << name;
        EXPECT_EQ(clip->sampleRate, 44100);
        EXPECT_LE(clip->seconds(), 2.5) << name << " is long for an effect";
        const auto peak = PeakOf(*clip);
        // The integer limits are 32767 / 6 = 5461 here and 32767 * 95 / 100 = 31128 on the next
        // line. A peak must lie strictly between them.
        EXPECT_GT(peak, 32767 / 6) << name << " is too quiet";
        EXPECT_LT(peak, 32767 * 95 / 100) << name << " is too close to full scale";
        // Ends in silence unless made to loop.
        if (!clip->seamless) {
            // Less than one percent of full scale, so the cut at the end of the clip makes no
            // click.
            EXPECT_LT(std::abs(clip->samples->back()), 300) << name;
        }
    }
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(LoggedErrors().empty()) << LoggedErrors().front();
    EXPECT_TRUE(LoggedWarnings().empty()) << LoggedWarnings().front();
}

TEST_F(ShippedAudio, EveryMusicLoopLoadsAudibleUnclippedAndSeamless) {
    for (const auto& name : FilesIn("music", ".music")) {
        const auto clip = LoadAudioClip(audio_test::ContentDir(), name);
        ASSERT_FALSE(clip->silent()) << name;
        EXPECT_TRUE(clip->seamless) << name;
        EXPECT_GE(clip->seconds(), 8) << name << " loops too soon";
        const auto peak = PeakOf(*clip);
        // Music must be louder than effects have to be: the floor is 32767 / 3 = 10922.
        EXPECT_GT(peak, 32767 / 3) << name;
        EXPECT_LT(peak, 32767 * 95 / 100) << name;
        // Sound all the way through: no second of the loop is near silence.
        const std::size_t second = 44100;
        // Steps through whole seconds. A clip of 8.5 s has 374850 frames and gets eight windows;
        // the last half second is not measured by this loop.
        for (std::size_t at = 0; at + second <= clip->frames(); at += second) {
            int p = 0;
            for (std::size_t i = at; i < at + second; ++i)
                p = std::max(p, std::abs(static_cast<int>((*clip->samples)[i])));
            EXPECT_GT(p, 32767 / 10) << name << " is quiet at " << at / second << " s";
        }
        // The loop joins without a jump: its last sample runs on into its first.
        const int join = std::abs(clip->samples->front() - clip->samples->back());
        // The limit is 4095. The subtraction is done in int, so samples at opposite extremes give
        // 65535 and do not wrap round to a small number.
        EXPECT_LT(join, 32767 / 8) << name;
    }
    EXPECT_TRUE(LoggedErrors().empty()) << LoggedErrors().front();
    EXPECT_TRUE(LoggedWarnings().empty()) << LoggedWarnings().front();
}

TEST_F(ShippedAudio, SameFileGivesTheSameSamples) {
    // Two effects and one music loop. Synthesis that drew on random state shared between loads
    // would give different samples the second time.
    for (const char* name : {"boss-death", "wall-slide", "level"}) {
        const auto a = LoadAudioClip(audio_test::ContentDir(), name);
        const auto b = LoadAudioClip(audio_test::ContentDir(), name);
        ASSERT_FALSE(a->silent());
        EXPECT_EQ(*a->samples, *b->samples) << name;
    }
}

// A content folder of the test's own.
class BrokenContent : public audio_test::QuietLog {
  protected:
    void SetUp() override {
        // The override hides the base version, so it is called by hand; otherwise the log would
        // keep messages from earlier tests.
        QuietLog::SetUp();
        dir_ = fs::temp_directory_path() /
               ("kelp-audio-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        // Both subfolders are made up front because opening an output stream does not create
        // missing folders.
        fs::create_directories(dir_ / "sounds");
        fs::create_directories(dir_ / "music");
    }
    void TearDown() override {
        fs::remove_all(dir_);
        QuietLog::TearDown();
    }
    // Binary mode writes newlines and zero bytes as given. The temporary stream closes at the end
    // of the statement, so the file is complete before anything loads it.
    void Write(const std::string& rel, const std::string& text) {
        std::ofstream(dir_ / rel, std::ios::binary) << text;
    }
    std::string dir() const { return dir_.string(); }

    // Loads `name`, which must come back silent with exactly one error containing each of `says`.
    void ExpectOneError(const std::string& name, std::initializer_list<const char*> says) {
        // Makes the count below cover this load alone, so one test can call the helper many times.
        log::ClearCaptured();
        const auto clip = LoadAudioClip(dir(), name);
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->name, name);
        EXPECT_TRUE(clip->silent()) << name;
        const auto errors = LoggedErrors();
        // Fatal, because the loop after it reads the first error. It leaves this helper only; the
        // calling test goes on to its next case.
        ASSERT_EQ(errors.size(), 1u) << name;
        for (const char* s : says) EXPECT_NE(errors[0].find(s), std::string::npos) << errors[0];
    }

    fs::path dir_;
};

TEST_F(BrokenContent, EachBadFileGivesOneErrorAndASilentClip) {
    Write("sounds/typo.sfx", "# a typo on line 3\nvolume = 0.3\nwave = sqare\n");
    Write("music/offbeat.music", "[instrument a]\nwave = sine\n[pattern]\na: C4 . . |\n");
    // The length is given because a plain literal would end at the zero byte and leave a valid
    // file: 12 characters of text plus 3 binary bytes make 15.
    Write("sounds/binary.sfx", std::string("wave = sine\n\0\x01\x02", 15));
    // 70 KiB against a limit of 64 KiB. A line starting with # is a comment, so size is the one
    // thing wrong with it.
    Write("sounds/huge.sfx", std::string(70 * 1024, '#'));
    // A folder where a file is expected: the path exists but cannot be read as a clip.
    fs::create_directories(dir_ / "sounds" / "folder.sfx");

    ExpectOneError("typo", {"audio clip 'typo'", "sounds/typo.sfx", "line 3",
                            "unknown wave 'sqare'", "silent"});
    // C4 and two dots are the three steps that the message counts.
    ExpectOneError("offbeat", {"music/offbeat.music", "line 4", "bar 1 of a has 3 steps"});
    ExpectOneError("binary", {"sounds/binary.sfx", "not a text file"});
    ExpectOneError("huge", {"sounds/huge.sfx", "larger than 64 KiB"});
    ExpectOneError("missing",
                   {"audio clip 'missing'", "sounds/missing.sfx", "music/missing.music"});
    ExpectOneError("folder", {"sounds/folder.sfx"});
    // A name containing a slash is refused as a name, so a clip name cannot lead out of the sounds
    // and music folders.
    ExpectOneError("../escape", {"not a clip name"});
    ExpectOneError("a/b", {"not a clip name"});
}

TEST_F(BrokenContent, AnEffectFileComesBeforeAMusicFileOfTheSameName) {
    Write("sounds/both.sfx", "wave = sine\n");
    Write("music/both.music", "this would not parse");
    const auto clip = LoadAudioClip(dir(), "both");
    EXPECT_FALSE(clip->silent());
    EXPECT_FALSE(clip->seamless);
    // The music file would have failed to parse, so an empty error list shows that it was not
    // tried.
    EXPECT_TRUE(LoggedErrors().empty());
}

TEST_F(BrokenContent, ATooLoudFileIsClippedWithAWarning) {
    // Two square waves at 0.8 add up to 1.6 where they agree in sign, well beyond full scale.
    Write("sounds/loud.sfx", "wave = square\nvolume = 0.8\n[layer]\nwave = square\nvolume = 0.8\n");
    const auto clip = LoadAudioClip(dir(), "loud");
    EXPECT_FALSE(clip->silent());
    // Samples beyond the range are held at the limit and do not wrap round.
    EXPECT_EQ(PeakOf(*clip), 32767);
    EXPECT_TRUE(LoggedErrors().empty());
    ASSERT_EQ(LoggedWarnings().size(), 1u);
    EXPECT_NE(LoggedWarnings()[0].find("clipped"), std::string::npos) << LoggedWarnings()[0];
}

TEST_F(BrokenContent, TheEngineLoadsEachClipOnceThroughItsAssets) {
    Write("sounds/beep.sfx", "wave = sine\nfreq = 880\n");
    Engine engine(dir());
    // Has to come before the first Get, which relies on this loader to turn a name into a clip.
    InstallAudioLoader(engine, dir());
    const auto a = engine.assets().Get<AudioClip>("beep");
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->silent());
    // Compares pointers, not contents: the second request must return the very same clip.
    EXPECT_EQ(engine.assets().Get<AudioClip>("beep"), a);

    const auto gone = engine.assets().Get<AudioClip>("gone");
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->silent());
    // A failed load is kept as well, so a missing sound does not cost a file search and an error
    // each time it is played.
    EXPECT_EQ(engine.assets().Get<AudioClip>("gone"), gone);
    EXPECT_EQ(LoggedErrors().size(), 1u);  // asked twice, reported once
}

}  // namespace
}  // namespace kelp
