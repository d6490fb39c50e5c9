// The device output: the channel choice on its own, failing soft without a device, and the
// channels' state through SDL's dummy audio driver (which opens without sound hardware).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/audio_output.h"
#include "engine/audio/effect_channels.h"
#include "engine/audio/mixer_output.h"
#include "engine/core/engine.h"
#include "tests/engine/audio/audio_test_support.h"

namespace kelp {
namespace {

using audio_test::LoggedWarnings;

TEST(EffectChannels, TakesFreeChannelsThenCutsTheOldest) {
    // EffectChannels plays nothing itself. It learns which channels are busy through the callback
    // passed to Take, so the array here can stand in for a device.
    EffectChannels channels(4);
    std::vector<bool> busy(4, false);
    // Marks the returned channel busy, as starting a sound on it would. Finishing a sound is done
    // by hand, by clearing its flag.
    auto take = [&] {
        const int c = channels.Take([&](int i) { return busy[static_cast<std::size_t>(i)]; });
        busy[static_cast<std::size_t>(c)] = true;
        return c;
    };
    // Effects started in the same frame each get a channel of their own.
    std::set<int> first;
    for (int i = 0; i < 4; ++i) first.insert(take());
    // A set drops duplicates, so four entries mean four different channels.
    EXPECT_EQ(first.size(), 4u);

    // All busy: the new effect cuts the one started longest ago, then the next oldest.
    EXPECT_EQ(take(), 0);
    EXPECT_EQ(take(), 1);
    // A channel that has finished is taken before any busy one is cut.
    busy[3] = false;
    EXPECT_EQ(take(), 3);
    // The start order is now 2, 0, 1, 3, because 0 and 1 were taken again and 3 after them. So 2
    // is the oldest, followed by 0.
    EXPECT_EQ(take(), 2);
    EXPECT_EQ(take(), 0);
}

// Builds a clip of constant level, long enough (10 s) to be still playing whatever the test's pace.
AudioClip LongClip(const std::string& name) {
    AudioClip c;
    c.name = name;
    // The parentheses matter: this makes 441000 samples of value 1000, whereas braces would make a
    // list of two values. The samples are shared, so copying the clip is cheap.
    c.samples = std::make_shared<const std::vector<std::int16_t>>(44100 * 10, std::int16_t{1000});
    return c;
}

// These tests choose SDL's audio driver through an environment variable that belongs to the whole
// process, so its earlier state is saved and put back around each test.
class MixerOutputTest : public audio_test::QuietLog {
  protected:
    void SetUp() override {
        QuietLog::SetUp();
        const char* old = std::getenv("SDL_AUDIODRIVER");
        // Copied into a string, since the pointer from getenv may no longer be valid after setenv.
        saved_ = old ? old : "";
        // Tells a variable that was unset from one set to nothing, so that TearDown can restore
        // either state.
        hadDriver_ = old != nullptr;
    }
    void TearDown() override {
        if (hadDriver_)
            ::setenv("SDL_AUDIODRIVER", saved_.c_str(), 1);
        else
            ::unsetenv("SDL_AUDIODRIVER");
        QuietLog::TearDown();
    }
    // Returns null when the device does not open, after recording a failure. That is why the tests
    // simply return on null: they have failed already.
    std::unique_ptr<MixerOutput> OpenDummy() {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        auto out = OpenMixerOutput();
        EXPECT_TRUE(out) << (LoggedWarnings().empty() ? "" : LoggedWarnings().front());
        return out;
    }

    std::string saved_;
    bool hadDriver_ = false;
};

TEST_F(MixerOutputTest, WithoutADeviceItWarnsOnceAndTheGameStaysSilent) {
    ::setenv("SDL_AUDIODRIVER", "kelp-no-such-driver", 1);
    EXPECT_EQ(OpenMixerOutput(), nullptr);
    ASSERT_EQ(LoggedWarnings().size(), 1u);
    EXPECT_NE(LoggedWarnings()[0].find("silently"), std::string::npos) << LoggedWarnings()[0];

    // Drops the warning from the direct call, so the one counted below comes from UseMixerOutput.
    log::ClearCaptured();
    Engine engine;
    EXPECT_FALSE(UseMixerOutput(engine));
    EXPECT_EQ(LoggedWarnings().size(), 1u);
    // The pointer form of dynamic_cast gives null for another type, which the next check catches
    // before the pointer is used.
    auto* silent = dynamic_cast<SilentAudio*>(&Audio(engine));
    ASSERT_NE(silent, nullptr);
    // Counts from the present size, so the check does not depend on what was recorded before.
    const std::size_t before = silent->played.size();
    Audio(engine).PlayOneShot(LongClip("coin"), 1);
    EXPECT_EQ(silent->played.size(), before + 1);
    EXPECT_EQ(silent->Count("coin"), 1);
}

TEST_F(MixerOutputTest, MutedTheDeviceIsNeverTriedAndOneLineSaysSo) {
    // A driver that would open: muted, it is not even started.
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The subsystem has to be down at the start, or the same check after the muted call would
    // prove nothing about that call.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    log::ClearCaptured();
    Engine engine;
    EXPECT_FALSE(UseMixerOutput(engine, true));
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    EXPECT_NE(dynamic_cast<SilentAudio*>(&Audio(engine)), nullptr);
    EXPECT_TRUE(LoggedWarnings().empty());
    int said = 0;
    for (const auto& line : log::Captured())
        said += line.text.find("sound is off") != std::string::npos;
    EXPECT_EQ(said, 1);
    // Unmuted, the same call opens it.
    EXPECT_TRUE(UseMixerOutput(engine, false));
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    // Installing another output destroys the mixer output, and that closes the device.
    SetAudio(engine, std::make_unique<SilentAudio>());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "closing it lets the subsystem go";
}

TEST_F(MixerOutputTest, EffectsStartedTogetherAllPlayOnChannelsOfTheirOwn) {
    auto out = OpenDummy();
    if (!out) return;
    const AudioClip a = LongClip("a"), b = LongClip("b");
    out->PlayOneShot(a, 1);
    out->PlayOneShot(b, 0.5f);
    out->PlayOneShot(a, 0.25f);  // the same clip again overlaps too
    EXPECT_EQ(out->playingEffects(), 3);
    std::multiset<std::string> playing;
    for (int i = 0; i < MixerOutput::kEffectChannels; ++i) {
        const auto s = out->effect(i);
        if (s.playing) playing.insert(s.clip);
    }
    // A multiset, because clip a must appear twice; a plain set would hide a lost overlap.
    EXPECT_EQ(playing, (std::multiset<std::string>{"a", "a", "b"}));
    EXPECT_FALSE(out->music().playing);
}

TEST_F(MixerOutputTest, ALoopingEffectPlaysUntilItsHandleStopsIt) {
    auto out = OpenDummy();
    if (!out) return;
    const AudioClip slide = LongClip("wall-slide"), coin = LongClip("coin");
    // The loop takes one of the effect channels, so it counts among the playing effects. Zero is
    // not a valid handle.
    int handle = out->StartLoop(slide, 0.5f);
    EXPECT_NE(handle, 0);
    out->PlayOneShot(coin, 1);
    EXPECT_EQ(out->playingEffects(), 2);
    out->StopLoop(handle);
    EXPECT_EQ(out->playingEffects(), 1) << "only the loop stops";
    out->StopLoop(handle);  // a second stop finds nothing
    // A handle that was never given out must not stop another sound, here the coin.
    out->StopLoop(12345);
    EXPECT_EQ(out->playingEffects(), 1);
}

TEST_F(MixerOutputTest, WhenEveryChannelIsBusyTheOldestEffectIsCut) {
    auto out = OpenDummy();
    if (!out) return;
    std::vector<AudioClip> clips;
    // The <= makes one clip more than there are channels, so starting the last one forces exactly
    // one cut.
    for (int i = 0; i <= MixerOutput::kEffectChannels; ++i)
        clips.push_back(LongClip("fx" + std::to_string(i)));
    for (const auto& c : clips) out->PlayOneShot(c, 1);
    EXPECT_EQ(out->playingEffects(), MixerOutput::kEffectChannels);
    std::set<std::string> playing;
    // Reads the names without asking whether they play, as the count above has shown every channel
    // busy.
    for (int i = 0; i < MixerOutput::kEffectChannels; ++i) playing.insert(out->effect(i).clip);
    EXPECT_FALSE(playing.count("fx0"));  // the first was cut...
    EXPECT_TRUE(playing.count("fx1"));
    EXPECT_TRUE(
        playing.count("fx" + std::to_string(MixerOutput::kEffectChannels)));  // ...for the newest
}

TEST_F(MixerOutputTest, NewMusicReplacesTheOldAtOnceAndEffectsGoOn) {
    auto out = OpenDummy();
    if (!out) return;
    const AudioClip menu = LongClip("menu"), level = LongClip("level"), fx = LongClip("fx");
    out->PlayOneShot(fx, 1);
    out->PlayMusic(menu, true, 0.5f);
    EXPECT_TRUE(out->music().playing);
    EXPECT_EQ(out->music().clip, "menu");
    // The tolerance of 1/128 allows for a device that keeps volume in whole steps.
    EXPECT_NEAR(out->music().volume, 0.5f, 1.0f / 128);

    out->PlayMusic(level, true, 0.25f);
    EXPECT_TRUE(out->music().playing);
    EXPECT_EQ(out->music().clip, "level");
    EXPECT_NEAR(out->music().volume, 0.25f, 1.0f / 128);
    // The effect started before both pieces of music is still the one counted.
    EXPECT_EQ(out->playingEffects(), 1);  // music never takes an effect channel

    out->SetMusicVolume(0.75f);
    EXPECT_NEAR(out->music().volume, 0.75f, 1.0f / 128);
    out->StopMusic();
    EXPECT_FALSE(out->music().playing);
    EXPECT_EQ(out->playingEffects(), 1);

    // Silent music stops what played: nothing of the old music goes on.
    out->PlayMusic(menu, true, 0.5f);
    // A clip with null samples has nothing to play, yet the request still ends the music before
    // it.
    out->PlayMusic(AudioClip{"unloaded", nullptr, 44100, false}, true, 0.5f);
    EXPECT_FALSE(out->music().playing);
}

TEST_F(MixerOutputTest, VolumesAreFactorsAndMasterIsOverEverything) {
    auto out = OpenDummy();
    if (!out) return;
    struct Case {
        float given, channel;
    };
    // Pairs of the volume asked for and the one expected on the channel: values outside 0 to 1 are
    // clamped, so 2 becomes 1 and -1 becomes 0.
    for (const Case c : {Case{1, 1}, Case{0.5f, 0.5f}, Case{0, 0}, Case{2, 1}, Case{-1, 0}}) {
        // The clip is a temporary that is gone after this statement while its channel plays on, so
        // the output must not depend on the caller's object.
        out->PlayOneShot(LongClip("v"), c.given);
        int found = -1;
        // Searches by clip name, so the test does not rely on which channel was chosen.
        for (int i = 0; i < MixerOutput::kEffectChannels; ++i)
            if (out->effect(i).playing && out->effect(i).clip == "v") found = i;
        ASSERT_GE(found, 0);
        EXPECT_NEAR(out->effect(found).volume, c.channel, 1.0f / 128) << c.given;
        // Closed before the next one opens, since only one output can exist at a time. Assigning
        // directly would call OpenDummy while the old output still held the device.
        out.reset();
        out = OpenDummy();
        ASSERT_TRUE(out);
    }
    EXPECT_EQ(out->masterVolume(), 1);
    EXPECT_EQ(out->deviceMasterVolume(), 1);
    out->SetMasterVolume(0);
    // Two readings are checked: the value the output remembers, and the one the device reports.
    EXPECT_EQ(out->masterVolume(), 0);
    EXPECT_EQ(out->deviceMasterVolume(), 0);
    out->SetMasterVolume(0.5f);
    EXPECT_NEAR(out->deviceMasterVolume(), 0.5f, 1.0f / 128);
    // Clamped like the other volumes, from 7 down to 1.
    out->SetMasterVolume(7);
    EXPECT_EQ(out->masterVolume(), 1);
}

TEST_F(MixerOutputTest, ASilentClipTakesNoChannel) {
    auto out = OpenDummy();
    if (!out) return;
    // Silence comes in two forms, a null sample list and an empty one, and both must be turned
    // away before a channel is chosen.
    out->PlayOneShot(AudioClip{"nothing", nullptr, 44100, false}, 1);
    out->PlayOneShot(
        AudioClip{"empty", std::make_shared<const std::vector<std::int16_t>>(), 44100, false}, 1);
    EXPECT_EQ(out->playingEffects(), 0);
}

TEST_F(MixerOutputTest, OnlyOneDeviceOutputAtATime) {
    auto out = OpenDummy();
    if (!out) return;
    // Clears whatever opening the first output logged, so the single warning belongs to the
    // refused second one.
    log::ClearCaptured();
    EXPECT_EQ(OpenMixerOutput(), nullptr);
    EXPECT_EQ(LoggedWarnings().size(), 1u);
    out.reset();
    EXPECT_TRUE(OpenDummy());  // closing the first frees the device
}

TEST_F(MixerOutputTest, ClipsAreConvertedToTheDeviceRate) {
    auto out = OpenDummy();
    if (!out) return;
    // The device may settle on its own rate and channel count, so the test asks only for usable
    // values.
    EXPECT_GT(out->deviceFrequency(), 0);
    EXPECT_GE(out->deviceChannels(), 1);
    AudioClip slow = LongClip("slow");
    slow.sampleRate = 22050;  // not the device's rate: converted, and plays
    out->PlayOneShot(slow, 1);
    EXPECT_EQ(out->playingEffects(), 1);
}

}  // namespace
}  // namespace kelp
