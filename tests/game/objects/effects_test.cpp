/*
 * Runs the visual effects and the ray sensor in a real engine and checks their state after a known
 * number of frames, at 60 frames a second. The fixture provides the engine and a main camera,
 * which the tests move between frames to drive the effects that follow it. Components are added
 * and configured before the next frame runs, and some tests let a frame or two pass first so that
 * the components have started. The wrapping of texture offsets is also tested as a plain function,
 * without an engine.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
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
        // No test hands this camera to an effect, so the effects have to find it themselves.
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
    // The reference turns false once the object is destroyed, so it can still be asked when the
    // raw pointers are no longer valid.
    Ref<GameObject> ref(o);
    Run(60);
    // Sixty frames are 1 of the 2 seconds. One frame is 1/120 of the fade, about 0.008, which the
    // tolerance allows for.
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
    // Three seconds are 180 frames: the object must outlast 179 and go in the next.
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
    // x is the camera's 12 plus the offset 1. With followY off, neither the camera's y nor the
    // offset's y is applied, and z stays as it was.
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
    // At 10.5 the fixed layer is more than its width of 10 behind and hops to 10. At 25 it is 15
    // behind and hops to 20, where a gap of 5 leaves it in place.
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
    // The values are doubles because a float near 1e9 has no fraction left to keep.
    for (double v : {0.0, 0.25, 1.0, 1.75, -0.25, -3.5, 12345.678, -98765.4321, 1e9 + 0.5})
        EXPECT_TRUE(WrapOffset(v) > -1 && WrapOffset(v) < 1) << v;
    EXPECT_FLOAT_EQ(WrapOffset(2.25), 0.25f);
    // The sign is kept: -2.25 gives -0.25, not 0.75.
    EXPECT_FLOAT_EQ(WrapOffset(-2.25), -0.25f);
}

}  // namespace
}  // namespace kelp

namespace kelp {
namespace {

TEST_F(EffectsTest, WaterAndBackgroundOffsetsScrollAndStayInsideOne) {
    GameObject* w = engine.CreateObject("water");
    auto* r = w->AddComponent<SpriteRenderer>();
    auto* water = w->AddComponent<WaterScrollingEffect>();
    water->speed = -0.7f;
    GameObject* bg = engine.CreateObject("backgrounds");
    auto* layer = bg->AddComponent<SpriteRenderer>();
    auto* ctl = bg->AddComponent<BackGroundController>();
    ctl->Background = layer;
    ctl->speedBG = 0.25f;
    for (int i = 0; i < 600; ++i) {
        // The camera moves before the frame runs, so the last frame sees it at 599 * 0.9 = 539.1.
        // From a start at 0 that scrolls 134.775, which wraps to 0.775.
        camera->transform().SetPosition({i * 0.9f, 0, -10});
        engine.Frame();
        ASSERT_TRUE(r->textureOffset.x > -1 && r->textureOffset.x <= 0) << i;
        ASSERT_TRUE(layer->textureOffset.x > -1 && layer->textureOffset.x < 1) << i;
    }
    EXPECT_NEAR(layer->textureOffset.x, WrapOffset((599 * 0.9 - ctl->startPosX) * 0.25), 1e-4);
}

TEST_F(EffectsTest, TheRaySensorSeesWallsAndGround) {
    auto box = [&](Vec2 c, Vec2 s) {
        GameObject* o = engine.CreateObject("solid");
        o->layer = *Layers::Index("Ground");
        o->transform().SetPosition({c.x, c.y, 0});
        o->AddComponent<BoxCollider2D>()->size = s;
    };
    box({0, -1}, {0.4f, 1});        // a narrow ground right below
    box({-0.9f, 0.5f}, {0.2f, 2});  // a wall 0.8 to the left
    GameObject* s = engine.CreateObject("sensor");
    auto* sensor = s->AddComponent<RayCastCheckCollision>();
    sensor->CollisionMask = Layers::Mask({"Ground"});
    engine.Frame();
    engine.Frame();
    EXPECT_TRUE(sensor->State.isCollidingLeft);
    EXPECT_FALSE(sensor->State.isCollidingRight);
    EXPECT_FALSE(sensor->State.isCollidingBottomLeft) << "the ground is only 0.4 wide";
    EXPECT_FALSE(sensor->State.isCollidingBottomRight);
    // The ground spans x -0.2 to 0.2, so a range of 0.2 brings both bottom rays onto it.
    sensor->rayBottomRange = 0.2f;
    engine.Frame();
    EXPECT_TRUE(sensor->State.isCollidingBottomLeft);
    EXPECT_TRUE(sensor->State.isCollidingBottomRight);
}

}  // namespace
}  // namespace kelp
