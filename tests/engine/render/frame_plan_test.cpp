// What a frame draws: drawables gathered from active objects, world items outside the view
// culled, the rest sorted by layer then order (stable), screen items after them, the overlay
// last.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/line_renderer.h"
#include "engine/render/overlay.h"
#include "engine/render/render_system.h"
#include "engine/render/render_types.h"
#include "engine/render/sorting_layers.h"
#include "engine/render/sprite_renderer.h"

namespace kelp {
namespace {

// Sets up a small scene, collects one frame from it and reads the resulting plan. plan.items holds
// the draw items, while plan.world and plan.screen hold indices into it in drawing order, so the
// tests go through those lists to see what is drawn and when. The overlay tests queue shapes
// through static calls that name the engine, and a Frame must pass before Collect picks them up.
// The sorting layer test at the end needs no engine. Tile makes a picture with just a name and a
// size, with no file behind it.
SpriteRef Tile(const std::string& name = "tile", int w = 16, int h = 16) {
    auto s = std::make_shared<Sprite>();
    s->name = name;
    s->width = w;
    s->height = h;
    return s;
}

// Each test gets a fresh engine, which owns the camera and the render system, so both raw pointers
// are good only as long as it lives. The registry is declared before the engine and therefore
// outlives it.
class FramePlanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterRenderTypes(registry);
        engine = std::make_unique<Engine>("", registry);
        GameObject* cam = engine->CreateObject("Main Camera");
        cam->tag = "MainCamera";
        camera = cam->AddComponent<Camera>();
        camera->orthographicSize = 5;  // 17.8 x 10 units around the origin
        render = engine->AddSystem(std::make_unique<RenderSystem>());
    }
    // Within the fixture this method hides the type of the same name, which is why the picture
    // comes from the free function Tile. Object and picture share one name, so a test can
    // recognise the object from its draw item.
    SpriteRenderer* Sprite(const std::string& name, Vec2 at, const std::string& layer = "Default",
                           int order = 0) {
        GameObject* o = engine->CreateObject(name);
        o->transform().localPosition = Vec3{at.x, at.y, 0};
        auto* r = o->AddComponent<SpriteRenderer>();
        r->sprite = Tile(name);
        r->sortingLayer = layer;
        r->sortingOrder = order;
        return r;
    }
    // Keeps the order of plan.world, so comparing the result checks the sorting as well as the
    // selection. It reads the sprite without a null check, so use it only where each world item
    // has one, not with lines.
    std::vector<std::string> WorldNames() {
        std::vector<std::string> out;
        for (uint32_t i : plan.world) out.push_back(plan.items[i].sprite->name);
        return out;
    }

    Registry registry;
    std::unique_ptr<Engine> engine;
    Camera* camera = nullptr;
    RenderSystem* render = nullptr;
    FramePlan plan;
};

TEST_F(FramePlanTest, ObjectsOffScreenAreNotDrawn) {
    // The view reaches about 8.9 to each side and 5 up and down, and a sprite reaches 0.5 from its
    // centre. At x = 8.8 the left edge is at 8.3, inside; at 9.5 it is at 9.0, outside. At y = 5.4
    // the lower edge is at 4.9, inside; at 5.6 it is at 5.1, outside.
    struct Case {
        Vec2 at;
        bool drawn;
    } cases[] = {
        {{0, 0}, true},      {{8.8f, 0}, true},    // a unit wide: half of it still shows
        {{9.5f, 0}, false},  {{-9.5f, 0}, false},  // entirely past the sides
        {{0, 5.4f}, true},   {{0, 5.6f}, false},   // above the top
        {{0, -5.6f}, false}, {{40, 40}, false},
    };
    // All of them have the same name and are told apart by position, so no two cases may share
    // one.
    for (const Case& c : cases) Sprite("s", c.at);
    render->Collect(*engine, plan);
    std::vector<Vec2> drawn;
    for (uint32_t i : plan.world) drawn.push_back(plan.items[i].position);
    std::size_t expected = 0;
    for (const Case& c : cases) {
        bool found = std::find(drawn.begin(), drawn.end(), c.at) != drawn.end();
        EXPECT_EQ(found, c.drawn) << c.at.x << "," << c.at.y;
        expected += c.drawn;
    }
    // The search above cannot notice an item drawn twice; the total of three does.
    EXPECT_EQ(plan.world.size(), expected);
    // Sprites may leave themselves out before making an item; whatever got through was culled.
    EXPECT_LE(plan.culled, std::size(cases) - expected);
    // The view follows the camera.
    camera->transform().localPosition = Vec3{40, 40, -10};
    // Collecting into the same plan replaces the last frame: just the sprite at 40, 40 is left.
    render->Collect(*engine, plan);
    EXPECT_EQ(plan.world.size(), 1u);
}

TEST_F(FramePlanTest, LayersThenOrderThenTheOrderAdded) {
    // The orders work against the layers on purpose: "fg" has the lowest order yet comes last,
    // "bg" the highest yet comes first. Within Default, "b" with order 0 precedes "a" and "c",
    // which tie at 1 and keep the order they were made in.
    Sprite("fg", {0, 0}, "Foreground", -5);
    Sprite("bg", {0, 0}, "Background", 100);
    Sprite("a", {0, 0}, "Default", 1);
    Sprite("b", {0, 0}, "Default", 0);
    Sprite("c", {0, 0}, "Default", 1);
    Sprite("far", {0, 0}, "Far", 0);
    render->Collect(*engine, plan);
    EXPECT_EQ(WorldNames(), (std::vector<std::string>{"bg", "far", "b", "a", "c", "fg"}));
}

TEST_F(FramePlanTest, InactiveObjectsAndDisabledRenderersDrawNothing) {
    Sprite("shown", {0, 0});
    Sprite("off", {0, 0})->gameObject().SetActive(false);
    Sprite("disabled", {0, 0})->SetEnabled(false);
    // The child stays active itself; it is hidden through its parent alone.
    GameObject* parent = engine->CreateObject("Parent");
    Sprite("child", {0, 0})->gameObject().SetParent(parent);
    parent->SetActive(false);
    SpriteRenderer* clear = Sprite("invisible", {0, 0});
    clear->color.a = 0;
    render->Collect(*engine, plan);
    EXPECT_EQ(WorldNames(), std::vector<std::string>{"shown"});
}

TEST_F(FramePlanTest, SpritesCarryTheirTransformTintAndOffset) {
    GameObject* parent = engine->CreateObject("Parent");
    parent->transform().localPosition = Vec3{1, 2, 0};
    parent->transform().localScale = Vec3{-2, 1, 1};
    SpriteRenderer* r = Sprite("child", {0.5f, 0});
    // Passing false keeps the local position of 0.5, which is then read in the parent's space. The
    // parent's negative x scale must survive as a mirrored sprite, so the item's scale is -2, not
    // 2.
    r->gameObject().SetParent(parent, false);
    r->color = {1, 0.5f, 0.25f, 0.8f};
    r->textureOffset = {0.25f, -0.5f};
    render->Collect(*engine, plan);
    ASSERT_EQ(plan.world.size(), 1u);
    const DrawItem& it = plan.items[plan.world[0]];
    EXPECT_FLOAT_EQ(it.position.x, 0);  // 1 + 0.5 * -2
    EXPECT_FLOAT_EQ(it.position.y, 2);
    EXPECT_FLOAT_EQ(it.scale.x, -2);
    EXPECT_EQ(it.color, (Color{1, 0.5f, 0.25f, 0.8f}));
    EXPECT_EQ(it.textureOffset, (Vec2{0.25f, -0.5f}));
    EXPECT_EQ(plan.clearColor, camera->backgroundColor);
}

TEST_F(FramePlanTest, LinesAreCulledByTheirExtent) {
    GameObject* o = engine->CreateObject("Lines");
    auto* across = o->AddComponent<LineRenderer>();
    across->points = {{-20, 0}, {20, 0}};  // both ends off screen, the middle on it
    auto* away = o->AddComponent<LineRenderer>();
    away->points = {{20, 20}, {30, 20}};
    // Its points are relative to the object, so at x = 30 the line spans 30 to 31, out of view;
    // read as world points it would show. The first line must ignore the object's position in
    // turn, or it would span 10 to 50 and be culled.
    auto* local = o->AddComponent<LineRenderer>();
    local->useWorldSpace = false;
    local->points = {{0, 0}, {1, 0}};
    o->transform().localPosition = Vec3{30, 0, 0};
    render->Collect(*engine, plan);
    ASSERT_EQ(plan.world.size(), 1u);
    EXPECT_EQ(plan.items[plan.world[0]].points.front(), (Vec2{-20, 0}));
}

TEST_F(FramePlanTest, ScreenItemsFollowByOrderAndTheOverlayComesLast) {
    // Adds its items out of order and gives each a width equal to its order, so the widths read
    // back below reveal the sorting.
    struct Hud : Component, Drawable {
        void Draw(DrawList& out) const override {
            for (int order : {3, 1, 2}) {
                DrawItem d;
                d.kind = DrawItem::Kind::Rect;
                d.screenSpace = true;
                d.order = order;
                d.size = {static_cast<float>(order), 1};
                out.Add(d);
            }
        }
    };
    engine->CreateObject("Hud")->AddComponent<Hud>();
    Sprite("world", {0, 0});
    Overlay::Take(*engine);
    Overlay::Fill(*engine, {0, 0, 0, 0.5f});
    Overlay::FillRect(*engine, 1, 2, 3, 4, {1, 1, 1, 1});
    engine->Frame();  // the overlay belongs to the frame it was drawn in
    render->Collect(*engine, plan);
    ASSERT_EQ(plan.screen.size(), 5u);
    std::vector<float> widths;
    for (uint32_t i : plan.screen) widths.push_back(plan.items[i].size.x);
    // The three Hud widths come sorted, then the overlay in call order: 480 from the fill over the
    // whole screen, and 3 from the rectangle. That last 3 stays behind the 480, so overlay items
    // are not sorted in among the others.
    EXPECT_EQ(widths, (std::vector<float>{1, 2, 3, 480, 3}));
    EXPECT_EQ(plan.world.size(), 1u);
    // The next frame has no overlay unless it is drawn again.
    engine->Frame();
    render->Collect(*engine, plan);
    EXPECT_EQ(plan.screen.size(), 3u);
}

TEST_F(FramePlanTest, WithoutARendererTheOverlayStaysBounded) {
    Overlay::Take(*engine);
    // Queues ten times the limit with no Collect or Take in between, as in a game that runs
    // without drawing.
    for (std::size_t i = 0; i < 10 * Overlay::kMaxPending; ++i)
        Overlay::Fill(*engine, {0, 0, 0, 1});
    EXPECT_LE(Overlay::Take(*engine).size(), Overlay::kMaxPending);
}

TEST(SortingLayersTest, UnknownLayersDrawInDefaultAndTheGameListLoads) {
    SortingLayers layers;
    std::string error;
    // Stops the test on failure, since the comparisons below depend on the game's own list.
    ASSERT_TRUE(layers.Load(std::string(KELP_CONTENT_DIR) + "/render/sorting_layers.json", error))
        << error;
    EXPECT_LT(layers.IndexOf("Background"), layers.IndexOf("Default"));
    EXPECT_LT(layers.IndexOf("Default"), layers.IndexOf("Foreground"));
    EXPECT_EQ(layers.IndexOf("Nowhere"), layers.IndexOf("Default"));
    SortingLayers bad;
    EXPECT_FALSE(bad.Load("/nonexistent/layers.json", error));
    // Compared with a newly made object, as a failed load must leave the built-in layers in place.
    EXPECT_EQ(bad.IndexOf("Default"), SortingLayers().IndexOf("Default"))
        << "unchanged after a failed load";
}

}  // namespace
}  // namespace kelp
