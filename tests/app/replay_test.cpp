#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/replay.h"
#include "game_process.h"

namespace kelp {
namespace {

TEST(ReplayTest, ParsesHeldPressedReleasedPointerAndRepeats) {
    std::string err;
    auto r = ParseReplay(
        "# recorded by hand\nkelp-replay 1\nseed 42\nscene level-1-1\nframes\n"
        "*3 D\n+Space D\n-Space\n.\npd0@120.5,40 pu0@121,41\n",
        err);
    ASSERT_TRUE(r) << err;
    EXPECT_EQ(r->seed, 42u);
    EXPECT_EQ(r->scene, "level-1-1");
    ASSERT_EQ(r->frames.size(), 7u);
    EXPECT_TRUE(r->frames[2].Held(Action::Right));
    EXPECT_FALSE(r->frames[2].Pressed(Action::Right));
    EXPECT_TRUE(r->frames[3].Pressed(Key::Space));
    EXPECT_TRUE(r->frames[3].Held(Key::Space));
    EXPECT_TRUE(r->frames[4].Released(Key::Space));
    EXPECT_FALSE(r->frames[4].Held(Key::Space));
    EXPECT_FALSE(r->frames[4].Held(Action::Right));
    EXPECT_EQ(r->frames[5], InputFrame{});
    ASSERT_EQ(r->frames[6].pointer.size(), 2u);
    EXPECT_EQ(r->frames[6].pointer[0], (PointerEvent{PointerEvent::Type::Down, 0, 120.5f, 40}));
    EXPECT_EQ(r->frames[6].pointer[1].type, PointerEvent::Type::Up);
}

TEST(ReplayTest, FormatThenParseGivesTheSameFrames) {
    Replay in;
    in.seed = 9;
    in.scene = "flow-fixture";
    InputFrame f;
    for (int i = 0; i < 50; ++i) in.frames.push_back(f);
    f.Press(Key::Right);
    in.frames.push_back(f);
    f = f.Next();
    for (int i = 0; i < 20; ++i) in.frames.push_back(f);
    InputFrame tap = f.Next();
    tap.Press(Key::Space);
    tap.Release(Key::Space);  // pressed and let go within one frame
    in.frames.push_back(tap);
    f.pointer.push_back({PointerEvent::Type::Move, 1, 3.25f, 4});
    f.pointer.push_back({PointerEvent::Type::Down, 11, 7, 8, true});  // a finger stays one
    in.frames.push_back(f);
    InputFrame jump = f.Next();  // a rebound jump key, and a controller's button
    jump.Press(Action::Jump);
    jump.presses = {{"", "Left Shift"}, {"Joy-Con pair", "a"}, {"", "Keypad :"}};
    in.frames.push_back(jump);
    std::string err;
    std::optional<std::string> text = FormatReplay(in, err);
    ASSERT_TRUE(text) << err;
    EXPECT_EQ(text->rfind("kelp-replay 2\n", 0), 0u) << *text;
    EXPECT_NE(text->find("*50 .\n"), std::string::npos) << *text;
    EXPECT_NE(text->find("+Jump key:Right press:Left%20Shift press:Joy-Con%20pair:a "
                         "press:Keypad%20%3A\n"),
              std::string::npos)
        << *text;
    auto out = ParseReplay(*text, err);
    ASSERT_TRUE(out) << err;
    EXPECT_EQ(out->seed, in.seed);
    EXPECT_EQ(out->scene, in.scene);
    ASSERT_EQ(out->frames.size(), in.frames.size());
    for (std::size_t i = 0; i < in.frames.size(); ++i) EXPECT_EQ(out->frames[i], in.frames[i]) << i;
}

TEST(ReplayTest, MalformedTextIsRejectedWithTheLine) {
    struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "not a replay"},
        {"kelp-replay 3\n", "line 1: expected \"kelp-replay 2\""},
        {"kelp-replay 1\nseed x\n", "line 2: seed must be a whole number"},
        {"kelp-replay 1\nlevel 3\n", "line 2: unknown header"},
        {"kelp-replay 1\nframes\nD\nJump\n", "line 4: unknown key \"Jump\""},
        {"kelp-replay 1\nframes\n*0 D\n", "line 3: bad repeat count"},
        {"kelp-replay 1\nframes\n*-4 D\n", "bad repeat count"},
        {"kelp-replay 1\nframes\npd0@1\n", "pointer event"},
        {"kelp-replay 1\nframes\npdx@1,2\n", "bad number"},
        {"kelp-replay 2\nframes\nRight\nD\n", "line 4: unknown action \"D\""},
        {"kelp-replay 2\nframes\n+key:Jump\n", "line 3: unknown menu key \"Jump\""},
        {"kelp-replay 2\nframes\npress:\n", "must look like press:K"},
        {"kelp-replay 2\nframes\npress::a\n", "must look like press:K"},
        {"kelp-replay 2\nframes\npress:Left%2\n", "must look like press:K"},
        {"kelp-replay 2\nframes\npress:Left%zzShift\n", "must look like press:K"},
    };
    for (auto& c : cases) {
        std::string err;
        EXPECT_FALSE(ParseReplay(c.text, err)) << c.text;
        EXPECT_NE(err.find(c.error), std::string::npos) << c.text << " -> " << err;
    }
}

// The game run on hostile replays: what it reads stays bounded, and what it refuses it refuses
// with one short message.
class ReplayRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("kelp-replay-run-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    std::string Path(const std::string& name) { return (dir / name).string(); }
    nlohmann::json Report(const std::string& name) {
        std::ifstream in(dir / name);
        return nlohmann::json::parse(in, nullptr, false);
    }
    std::filesystem::path dir;
};

// Shipped replays are in the first format, keys named as the game once read them; rewritten in
// today's (actions, menu keys, presses) they play the same game to the same end, frame by frame.
TEST_F(ReplayRunTest, AFirstFormatReplayPlaysAsItsRewriteInTodaysFormat) {
    for (const char* name : {"flow-fixture-tour", "level-1-1"}) {
        SCOPED_TRACE(name);
        const std::string old = std::string(KELP_CONTENT_DIR) + "/replays/" + name + ".replay";
        std::string err;
        std::optional<Replay> replay = LoadReplay(old, err);
        ASSERT_TRUE(replay) << err;
        std::optional<std::string> text = FormatReplay(*replay, err);
        ASSERT_TRUE(text) << err;
        ASSERT_EQ(text->rfind("kelp-replay 2\n", 0), 0u);
        EXPECT_NE(text->find(" Right\n"), std::string::npos) << "D, read as the Right action";
        const std::string rewritten = Write(std::string(name) + ".replay", *text);
        nlohmann::json reports[2];
        int i = 0;
        for (const std::string& input : {old, rewritten}) {
            std::filesystem::remove_all(dir / "data");
            testing::GameRun run = testing::RunGame("--headless --input " + input + " --data-dir " +
                                                    Path("data") + " --report " + Path("r.json"));
            ASSERT_EQ(run.exitCode, 0) << run.output;
            reports[i++] = Report("r.json");
        }
        EXPECT_EQ(reports[0]["state"], "Finish");
        for (const char* field : {"state", "frames", "player", "points", "coins", "lives"})
            EXPECT_EQ(reports[0][field], reports[1][field]) << field;
    }
}

const std::string kFixtureHead = "kelp-replay 1\nseed 1\nscene flow-fixture\nframes\n";

std::string FiveTenMillions() {
    std::string text = kFixtureHead;
    for (int i = 0; i < 5; ++i) text += "*10000000 .\n";
    return text;
}

TEST_F(ReplayRunTest, FiveRepeatsOfTenMillionPlaySixtyFramesInTheMemoryOfAShortReplay) {
    std::string big = Write("big.replay", FiveTenMillions());
    std::string small = Write("small.replay", kFixtureHead + "*60 .\n");
    long peakBig = 0, peakSmall = 0;
    auto run = [&](const std::string& replay, long& peak) {
        return testing::RunGameMeasured({"--headless", "--input", replay, "--frames", "60",
                                         "--data-dir", Path("data"), "--report", Path("r.json")},
                                        Path("out.txt"), peak);
    };
    testing::GameRun r = run(small, peakSmall);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    r = run(big, peakBig);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Report("r.json")["frames"], 60);
    std::cout << "peak resident memory: " << peakBig / 1024 << " MB with the repeats, "
              << peakSmall / 1024 << " MB with a short replay\n";
    // Expanding the repeats took gigabytes; streaming them costs nothing that shows.
    EXPECT_LT(peakBig, peakSmall + 16 * 1024);
}

TEST_F(ReplayRunTest, HostileReplaysAreRefusedWithOneShortMessage) {
    std::string sparse = Write("sparse.replay", kFixtureHead);
    std::filesystem::resize_file(sparse, ReplayLimits::kFileBytes + 1);
    const std::string tenMegabytes(10u << 20, 'K');
    const std::string tooLong =
        "the line is over " + std::to_string(ReplayLimits::kLineChars) + " characters";
    struct Case {
        std::string input;
        std::string message;
    } cases[] = {
        {Write("five.replay", FiveTenMillions()),
         "replay line 5: the replay is longer than 5184000 frames"},
        {"/dev/zero", "replay line 1: " + tooLong},
        {sparse, "is larger than 64 MiB"},
        {Write("line.replay",
               kFixtureHead + ".\n" + std::string(ReplayLimits::kLineChars + 1, 'D') + "\n"),
         "replay line 6: " + tooLong},
        {Write("token.replay", kFixtureHead + tenMegabytes + "\n"), "replay line 5: " + tooLong},
        {Write("word.replay", kFixtureHead + "D " + std::string(100, 'K') + "\n"),
         "replay line 5: \"" + std::string(80, 'K') + "\"... (100 characters) is over 64"},
        {Write("negative.replay", "kelp-replay 1\nseed -5\nscene flow-fixture\nframes\n"),
         "replay line 2: seed must be a whole number from 0 to 18446744073709551615, not \"-5\""},
        {Write("overflow.replay",
               "kelp-replay 1\nseed 18446744073709551616\nscene flow-fixture\nframes\n"),
         "replay line 2: seed must be a whole number"},
        {Write("empty.replay", "kelp-replay 1\nscene \nframes\n"),
         "replay line 2: scene needs a name"},
        {Write("two.replay", "kelp-replay 1\nscene flow-fixture b\nframes\n"),
         "replay line 2: the scene name must be one word, not \"flow-fixture b\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        testing::GameRun r = testing::RunGame("--headless --input " + c.input + " --data-dir " +
                                              Path("data") + " --report " + Path("r.json"));
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output.substr(0, 2000);
        // One message, and nothing of the file's text beyond its quote.
        EXPECT_EQ(r.output.find(std::string(81, 'K')), std::string::npos);
        EXPECT_EQ(r.output.find(std::string(81, 'D')), std::string::npos);
        EXPECT_LT(r.output.size(), 2000u) << r.output.substr(0, 2000);
        EXPECT_FALSE(std::filesystem::exists(dir / "r.json"));
    }
}

TEST_F(ReplayRunTest, AReplayThroughAPipePlaysAsFromItsFile) {
    const std::string tour = KELP_CONTENT_DIR "/replays/flow-fixture-tour.replay";
    testing::GameRun r = testing::RunGame("--headless --input " + tour + " --data-dir " +
                                          Path("a") + " --report " + Path("file.json"));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    r = testing::RunGame(
        "--headless --input /dev/stdin --data-dir " + Path("b") + " --report " + Path("pipe.json"),
        "cat " + tour + " | ");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    nlohmann::json file = Report("file.json"), pipe = Report("pipe.json");
    EXPECT_EQ(pipe["state"], "Finish");
    EXPECT_EQ(pipe["frames"], file["frames"]);
    EXPECT_EQ(pipe["player"], file["player"]);
    EXPECT_EQ(pipe["timer"], file["timer"]);
}

}  // namespace
}  // namespace kelp
