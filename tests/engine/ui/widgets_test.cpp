// What the player sees of the UI: the selected button stands out, a toast comes and goes in
// real time, and a scaled rectangle (a bar's fill) shrinks toward its pivot.
#include <gtest/gtest.h>

#include "engine/render/draw_list.h"
#include "engine/ui/ui_toast.h"
#include "engine/ui/widgets.h"
#include "tests/engine/ui/ui_test_support.h"

namespace kelp::ui_test {
namespace {

// The spawn is not followed by a frame, so the first button has to be selected by the time `Draw`
// is called, without any input having moved the selection there.
TEST_F(UiTest, TheSelectedButtonIsLighterAndFramed) {
    AddSystems();
    Spawn(Panel("Column", json::object(),
                {Button("One", 0, 20, "One"), Button("Two", 0, -20, "Two")}));
    // Each call draws one panel into a fresh list, so the item counts below belong to that button
    // alone. The lambda returns a copy, which outlives the local list.
    auto draw = [&](const char* path) {
        DrawList out;
        Obj(path).GetComponent<UIPanel>()->Draw(out);
        return out.items();
    };
    std::vector<DrawItem> selected = draw("Column/One"), plain = draw("Column/Two");
    ASSERT_EQ(plain.size(), 1u) << "a plain button: its fill";
    ASSERT_EQ(selected.size(), 3u) << "the selected one: its fill and a frame two pixels wide";
    // Brightness is the plain sum of the three channels, so the 0.3 margin below amounts to 0.1 on
    // each when spread evenly.
    auto light = [](Color c) { return c.r + c.g + c.b; };
    EXPECT_GT(light(selected[0].color), light(plain[0].color) + 0.3f);
    ScreenRect r = ScreenRectOf(Obj("Column/One"));
    // Item 0 is the fill. Items 1 and 2 must be outlines that start left of the button and are
    // wider than it.
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_FALSE(selected[i].filled);
        EXPECT_LT(selected[i].position.x, r.x) << "outside the button";
        EXPECT_GT(selected[i].size.x, r.w);
    }
    // The flag is changed with no frame before the next draw, so drawing has to read it at that
    // moment. The frame's two items must go, leaving the fill.
    ButtonOf("Column/One").interactable = false;
    EXPECT_EQ(draw("Column/One").size(), 1u)
        << "a button that cannot be pressed shows no selection";
}

TEST_F(UiTest, AToastShowsForItsTimeEvenWhileTheGameIsPausedThenGoes) {
    EXPECT_FALSE(UIToast::Post(*engine, "nobody")) << "a scene without a toast";
    Spawn({{"name", "Toast"},
           {"components", {{{"type", "UIToast"}, {"fields", {{"duration", 1}}}}}},
           {"children", {{{"name", "Text"}, {"components", {{{"type", "UIText"}}}}}}}});
    // The text object is spawned active. This frame gives the toast its chance to hide it.
    engine->Frame();
    GameObject& text = Obj("Toast/Text");
    EXPECT_FALSE(text.activeSelf()) << "hidden until there is something to say";
    // With a scale of 0 scaled time stands still, so the toast can only run out if it counts
    // unscaled time.
    engine->time().timeScale = 0;
    ASSERT_TRUE(UIToast::Post(*engine, "Screenshot saved"));
    EXPECT_TRUE(text.activeSelf());
    EXPECT_EQ(text.GetComponent<UIText>()->text, "Screenshot saved");
    // The counts suit frames of a sixtieth of a second: 59 make about 0.983 s, short of the
    // duration of 1, and the two further frames make about 1.017 s, which leaves room for
    // rounding.
    for (int i = 0; i < 59; ++i) engine->Frame();
    EXPECT_TRUE(text.activeSelf());
    engine->Frame();
    engine->Frame();
    EXPECT_FALSE(text.activeSelf()) << "gone after a second of real time";
}

TEST_F(UiTest, AnXScaleStretchesTheRectangleAboutItsPivot) {
    // A bar's fill 100 wide at x 40..140, scaled sideways: it shrinks toward its pivot.
    struct Case {
        float pivot, scale;
        ScreenRect rect;
    };
    // The pivot point stays put and the width follows the scale. With pivot 1 it lies at x 140, so
    // scale 0.25 gives a width of 25 from 115. With pivot 0 and scale -0.5 the bar flips to the
    // left of 40, and the result is still a positive width, 50 from -10.
    const Case cases[] = {
        {0, 1, {40, 100, 100, 10}},      {0, 0.5f, {40, 100, 50, 10}},
        {0, 0, {40, 100, 0, 10}},        {1, 0.25f, {115, 100, 25, 10}},
        {0.5f, 0.5f, {65, 100, 50, 10}}, {0, -0.5f, {-10, 100, 50, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pivot " << c.pivot << " scale " << c.scale);
        // The position moves with the pivot so that the unscaled left edge is 40 in each case:
        // pivot 0.5 is placed at 90, and half of 100 to its left is 40.
        GameObject* o = Spawn({{"name", "Fill"},
                               {"components",
                                {{{"type", "UIRect"},
                                  {"fields",
                                   {{"anchorMin", {0, 0}},
                                    {"anchorMax", {0, 0}},
                                    {"pivot", {c.pivot, 0}},
                                    {"anchoredPosition", {40 + 100 * c.pivot, 100}},
                                    {"size", {100, 10}}}}}}}});
        o->transform().localScale = {c.scale, 1, 1};
        EXPECT_EQ(ScreenRectOf(*o), c.rect);
        engine->Destroy(o);
        engine->Frame();
    }
}

}  // namespace
}  // namespace kelp::ui_test
