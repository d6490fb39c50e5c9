#include <gtest/gtest.h>

#include "engine/core/replay.h"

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
    EXPECT_TRUE(r->frames[2].Held(Key::D));
    EXPECT_FALSE(r->frames[2].Pressed(Key::D));
    EXPECT_TRUE(r->frames[3].Pressed(Key::Space));
    EXPECT_TRUE(r->frames[3].Held(Key::Space));
    EXPECT_TRUE(r->frames[4].Released(Key::Space));
    EXPECT_FALSE(r->frames[4].Held(Key::Space));
    EXPECT_FALSE(r->frames[4].Held(Key::D));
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
    std::string text = FormatReplay(in);
    EXPECT_NE(text.find("*50 .\n"), std::string::npos) << text;
    std::string err;
    auto out = ParseReplay(text, err);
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
        {"kelp-replay 2\n", "line 1: expected \"kelp-replay 1\""},
        {"kelp-replay 1\nseed x\n", "line 2: seed must be a whole number"},
        {"kelp-replay 1\nlevel 3\n", "line 2: unknown header"},
        {"kelp-replay 1\nframes\nD\nJump\n", "line 4: unknown key \"Jump\""},
        {"kelp-replay 1\nframes\n*0 D\n", "line 3: bad repeat count"},
        {"kelp-replay 1\nframes\n*-4 D\n", "bad repeat count"},
        {"kelp-replay 1\nframes\npd0@1\n", "pointer event"},
        {"kelp-replay 1\nframes\npdx@1,2\n", "bad number"},
    };
    for (auto& c : cases) {
        std::string err;
        EXPECT_FALSE(ParseReplay(c.text, err)) << c.text;
        EXPECT_NE(err.find(c.error), std::string::npos) << c.text << " -> " << err;
    }
}

}  // namespace
}  // namespace kelp
