#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "game/game_types.h"
#include "game/objects/effects.h"

namespace kelp {
namespace {

class EffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::SetConsole(false);
        RegisterGameTypes();
        camera = engine.CreateObject("Main Camera");
        camera->tag = "MainCamera";
        camera->AddComponent<Camera>();
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) engine.Frame();
    }
    Engine engine;
    GameObject* camera = nullptr;
};

TEST_F(EffectsTest, AFadeIsHalfTransparentHalfwayAndGoneJustAfterItsTime) {
    GameObject* o = engine.CreateObject("fade");
    auto* fade = o->AddComponent<CameraFadeInEffect>();
    fade->color = {1, 1, 1, 1};
    fade->time = 2;
    Ref<GameObject> ref(o);
    Run(60);
    EXPECT_NEAR(fade->colorLerp.a, 0.5f, 0.01f);
    EXPECT_NEAR(fade->colorLerp.r, 0.5f, 0.01f);
    DrawList list;
    fade->Draw(list);
    ASSERT_EQ(list.items().size(), 1u);
    EXPECT_EQ(list.items()[0].size, (Vec2{480, 270}));
    Run(61);
    EXPECT_TRUE(ref) << "still there at exactly its time";
    Run(2);
    EXPECT_FALSE(ref);
}

TEST_F(EffectsTest, AutoDestroyRemovesItsObjectAfterThreeSeconds) {
    Run(1);
    GameObject* o = engine.CreateObject("spark");
    o->AddComponent<AutoDestroy>();
    Ref<GameObject> ref(o);
    Run(179);
    EXPECT_TRUE(ref);
    Run(1);
    EXPECT_FALSE(ref);
}

TEST_F(EffectsTest, FollowObjectTracksOnlyTheChosenAxes) {
    GameObject* o = engine.CreateObject("sun");
    o->transform().SetPosition({0, 7, 2});
    auto* f = o->AddComponent<FollowObject>();
    f->followY = false;
    f->offset = {1, 1};
    Run(1);
    camera->transform().SetPosition({12, -4, -10});
    Run(1);
    EXPECT_EQ(o->transform().position(), (Vec3{13, 7, 2}));
}

TEST_F(EffectsTest, ParallaxFactorOneSticksToTheCameraAndZeroHopsByItsWidth) {
    auto make = [&](float factor) {
        GameObject* o = engine.CreateObject("layer");
        auto* r = o->AddComponent<SpriteRenderer>();
        auto s = std::make_shared<Sprite>();
        s->name = "bg";
        s->width = 160;
        s->pixelsPerUnit = 16;  // 10 units wide
        r->sprite = s;
        auto* p = o->AddComponent<S_Parallax>();
        p->parallexEffect = factor;
        return p;
    };
    S_Parallax* glued = make(1);
    S_Parallax* fixed = make(0);
    Run(2);
    EXPECT_EQ(fixed->length, 10);
    for (float x : {3.0f, 9.0f, 10.5f, 25.0f}) {
        camera->transform().SetPosition({x, 0, -10});
        Run(3);
        EXPECT_EQ(glued->transform().position().x, x) << x;
    }
    // The camera is 25 units on: the fixed layer hopped twice (each time it was more than one
    // width behind) and sits 20 units on.
    EXPECT_EQ(fixed->transform().position().x, 20);
}

TEST(WrapOffsetTest, OffsetsStayInsideOneWhateverTheTime) {
    for (double v : {0.0, 0.25, 1.0, 1.75, -0.25, -3.5, 12345.678, -98765.4321, 1e9 + 0.5})
        EXPECT_TRUE(WrapOffset(v) > -1 && WrapOffset(v) < 1) << v;
    EXPECT_FLOAT_EQ(WrapOffset(2.25), 0.25f);
    EXPECT_FLOAT_EQ(WrapOffset(-2.25), -0.25f);
}

}  // namespace
}  // namespace kelp
