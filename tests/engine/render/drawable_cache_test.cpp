// The render system keeps its drawables between frames and files still sprites in world cells;
// whatever happens to the objects, each frame must draw exactly what a walk over every object
// and component would: the same items, in the same order. Each check below compares a frame
// with such a walk done here, independently of the render system.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/render/line_renderer.h"
#include "engine/render/overlay.h"
#include "engine/render/render_system.h"
#include "engine/render/render_types.h"
#include "engine/render/sprite_renderer.h"

namespace kelp {
namespace {

// Moves its object by `step` every Update.
struct Mover : Component {
    Vec3 step{};
    void Update() override { transform().localPosition += step; }
};

// A component that does nothing, for objects that are not plain sprites.
struct Marker : Component {};

// Screen boxes, for the order of screen items.
struct Hud : Component, Drawable {
    std::vector<int> orders;
    float id = 0;
    void Draw(DrawList& out) const override {
        for (int order : orders) {
            DrawItem d;
            d.kind = DrawItem::Kind::Rect;
            d.screenSpace = true;
            d.order = order;
            d.size = {id, static_cast<float>(order)};
            out.Add(d);
        }
    }
};

// One line per item with everything the backends read.
std::string Describe(const DrawItem& it) {
    std::ostringstream s;
    s << static_cast<int>(it.kind) << (it.screenSpace ? " screen " : " world ")
      << (it.sprite ? it.sprite->name : "-") << " at " << it.position.x << "," << it.position.y
      << " scale " << it.scale.x << "," << it.scale.y << " rot " << it.rotation << " layer "
      << it.sortingLayer << " order " << it.order << " colour " << it.color.r << "," << it.color.g
      << "," << it.color.b << "," << it.color.a << " offset " << it.textureOffset.x << ","
      << it.textureOffset.y << " size " << it.size.x << "," << it.size.y << " points "
      << it.points.size();
    for (Vec2 p : it.points) s << " " << p.x << "," << p.y;
    return s.str();
}

std::vector<std::string> Drawn(const FramePlan& plan, const std::vector<uint32_t>& order) {
    std::vector<std::string> out;
    for (uint32_t i : order) out.push_back(Describe(plan.items[i]));
    return out;
}

// The reference: every drawable of every active object, in scene order, then culled and sorted.
FramePlan FullScan(const Engine& engine) {
    FramePlan plan;
    std::optional<View> view;
    if (const Camera* cam = Camera::Main(engine)) {
        view = View::Of(*cam);
        plan.clearColor = cam->backgroundColor;
    }
    DrawList list;
    if (view)
        list.SetView({view->center.x - view->halfWidth, view->center.y - view->halfHeight},
                     {view->center.x + view->halfWidth, view->center.y + view->halfHeight});
    for (GameObject* o : engine.AllObjects()) {
        if (o->markedForRemoval() || !o->activeInHierarchy()) continue;
        for (const auto& c : o->components())
            if (c->enabled())
                if (const auto* d = dynamic_cast<const Drawable*>(c.get())) d->Draw(list);
    }
    list.Swap(plan.items);
    RenderSystem::Arrange(plan, view);
    return plan;
}

SpriteRef Picture(const std::string& name, int w = 16, int h = 16) {
    auto s = std::make_shared<Sprite>();
    s->name = name;
    s->width = w;
    s->height = h;
    return s;
}

class DrawableCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterRenderTypes(registry);
        engine = std::make_unique<Engine>(dir.string(), registry);
        engine->assets().SetLoader<Sprite>([](const std::string& name) { return Picture(name); });
        render = engine->AddSystem(std::make_unique<RenderSystem>());
        GameObject* cam = engine->CreateObject("Main Camera");
        cam->tag = "MainCamera";
        camera = cam->AddComponent<Camera>();
        camera->orthographicSize = 5;  // 17.8 x 10 units around the origin
    }
    void TearDown() override {
        engine.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    SpriteRenderer* Tile(const std::string& name, Vec2 at, GameObject* parent = nullptr,
                         int order = 0) {
        GameObject* o = engine->CreateObject(name, parent);
        o->transform().localPosition = Vec3{at.x, at.y, 0};
        auto* r = o->AddComponent<SpriteRenderer>();
        r->sprite = Picture(name);
        r->sortingOrder = order;
        return r;
    }
    // A strip of tiles from x = -40 to 40 (most out of view), all in one layer and order, so
    // that only scene order tells them apart in drawing order.
    std::vector<SpriteRenderer*> Strip(int rows = 3, const std::string& prefix = "t") {
        std::vector<SpriteRenderer*> out;
        for (int x = -40; x <= 40; ++x)
            for (int y = 0; y < rows; ++y)
                out.push_back(Tile(prefix + std::to_string(x) + "/" + std::to_string(y),
                                   {static_cast<float>(x), static_cast<float>(y) - 1}));
        return out;
    }

    // Collects a frame and checks it against the full walk; returns how many world items it drew.
    std::size_t Check(const std::string& where) {
        render->Collect(*engine, plan);
        FramePlan expected = FullScan(*engine);
        EXPECT_EQ(plan.view.has_value(), expected.view.has_value()) << where;
        EXPECT_EQ(Drawn(plan, plan.world), Drawn(expected, expected.world)) << where;
        EXPECT_EQ(Drawn(plan, plan.screen), Drawn(expected, expected.screen)) << where;
        EXPECT_EQ(plan.clearColor, expected.clearColor) << where;
        return plan.world.size();
    }

    void WriteScene(const std::string& file, const std::string& text) {
        std::filesystem::create_directories(dir);
        std::ofstream(dir / file) << text;
    }

    static std::filesystem::path NewDir() {
        static std::atomic<int> n{0};
        return std::filesystem::temp_directory_path() /
               ("kelp-drawable-cache-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    }

    std::filesystem::path dir = NewDir();
    Registry registry;
    std::unique_ptr<Engine> engine;
    RenderSystem* render = nullptr;
    Camera* camera = nullptr;
    FramePlan plan;
};

TEST_F(DrawableCacheTest, ALongLevelDrawsWhatIsInViewInSceneOrder) {
    Strip();
    // Ties everywhere: one layer, one order. Later objects in other layers and orders.
    Tile("front", {0, 0}, nullptr, 5);
    Tile("back", {1, 0}, nullptr, -5)->sortingLayer = "Background";
    std::size_t drawn = Check("before any frame");
    EXPECT_GT(drawn, 40u);
    EXPECT_LT(drawn, 100u) << "most of the strip is out of view";
    engine->Frame();
    Check("after the objects joined");
    // The view travels along the strip.
    for (int step = 0; step < 40; ++step) {
        camera->transform().localPosition =
            Vec3{-40.0f + 2.1f * static_cast<float>(step), 0.3f, -10};
        Check("camera at step " + std::to_string(step));
    }
    camera->transform().localPosition = Vec3{0, 0, -10};
    camera->orthographicSize = 40;  // the whole strip at once
    EXPECT_EQ(Check("zoomed out"), 81u * 3 + 2);
}

TEST_F(DrawableCacheTest, SpawnedAndRemovedObjectsComeAndGo) {
    auto strip = Strip(2);
    Check("start");
    engine->Frame();
    // Created between frames: drawn before the flush that lets them join.
    SpriteRenderer* fresh = Tile("fresh", {0.5f, 0.5f});
    Check("created, not joined yet");
    engine->Frame();
    Check("joined");
    // A copy of a live object, and an object built from a description (no AddComponent calls).
    engine->Spawn(fresh->gameObject(), Vec3{2, 2, 0});
    engine->SpawnDescription(nlohmann::json::parse(R"({"name": "described", "position": [-3, 1],
        "components": [{"type": "SpriteRenderer", "fields": {"sprite": "described", "sortingOrder": 2}}],
        "children": [{"name": "kid", "position": [1, 0],
            "components": [{"type": "SpriteRenderer", "fields": {"sprite": "kid"}}]}]})"),
                             "test");
    Check("copied and described");
    // Removed: in view, out of view, a parent with its child, and a copy of a removed one.
    engine->Destroy(&strip[80]->gameObject());  // x = 0
    engine->Destroy(&strip[0]->gameObject());   // x = -40
    engine->Destroy(engine->Find("described"));
    Check("marked for removal: not drawn any more");
    engine->Frame();
    Check("removed");
    EXPECT_EQ(engine->Find("kid"), nullptr);
    // New objects take the place of removed ones in the render system's books.
    for (int i = 0; i < 30; ++i)
        Tile("late" + std::to_string(i),
             {static_cast<float>(i % 6) - 3, static_cast<float>(i / 6) - 3});
    Check("more after removals");
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 10; ++i) {
            SpriteRenderer* r = Tile("bullet", {static_cast<float>(i) - 5, 2});
            r->gameObject().AddComponent<Mover>()->step = Vec3{0.5f, 0, 0};
            engine->Destroy(&r->gameObject(), 0.05f * static_cast<float>(i));
        }
        for (int f = 0; f < 4; ++f) {
            engine->Frame();
            Check("bullets, round " + std::to_string(round) + " frame " + std::to_string(f));
        }
    }
}

TEST_F(DrawableCacheTest, SwitchingObjectsAndRenderersOffAndOn) {
    Strip(1);
    GameObject* group = engine->CreateObject("group");
    SpriteRenderer* a = Tile("a", {0, 1}, group);
    SpriteRenderer* b = Tile("b", {1, 1}, group);
    SpriteRenderer* c = Tile("c", {-1, 1});
    Check("all on");
    group->SetActive(false);
    Check("group off");
    a->gameObject().SetActive(false);
    group->SetActive(true);
    Check("group on, a off");
    a->gameObject().SetActive(true);
    b->SetEnabled(false);
    Check("b disabled");
    c->gameObject().SetActive(false);
    engine->Frame();
    Check("c off after a frame");
    b->SetEnabled(true);
    c->gameObject().SetActive(true);
    c->color.a = 0;
    Check("b enabled, c on but clear");
    c->color = {1, 0.5f, 0.5f, 1};
    Check("c tinted");
    c->color = {0.25f, 0.5f, 0.5f, 0.75f};
    Check("c tinted again");
    c->sprite = nullptr;
    Check("c without a picture");
    c->sprite = Picture("c2");
    c->sortingLayer = "Foreground";
    c->sortingOrder = -3;
    c->textureOffset = {0.25f, 0};
    Check("c with a new picture, layer, order and offset");
    // The camera goes off: the first other camera takes over; without any, no world is drawn.
    GameObject* other = engine->CreateObject("Other Camera");
    other->transform().localPosition = Vec3{30, 0, -10};
    other->AddComponent<Camera>()->orthographicSize = 3;
    Check("two cameras, the tagged one wins");
    camera->gameObject().SetActive(false);
    Check("tagged camera off");
    other->tag = "MainCamera";
    camera->gameObject().SetActive(true);
    Check("both tagged: the first in scene order");
    camera->gameObject().tag = "Untagged";
    Check("the other is the main one now");
    other->SetActive(false);
    camera->gameObject().SetActive(false);
    EXPECT_EQ(Check("no camera"), 0u);
}

TEST_F(DrawableCacheTest, ComponentsAddedAtRunTimeAndDisabled) {
    Strip(1);
    GameObject* bare = engine->CreateObject("bare");
    bare->transform().localPosition = Vec3{0, 2, 0};
    Check("an object with nothing to draw");
    engine->Frame();
    // A second renderer on an object that was there first draws in its place in scene order.
    auto* r = bare->AddComponent<SpriteRenderer>();
    r->sprite = Picture("added");
    Check("renderer added");
    auto* second = bare->AddComponent<SpriteRenderer>();
    second->sprite = Picture("added-second");
    second->sortingOrder = 0;
    auto* line = bare->AddComponent<LineRenderer>();
    line->points = {{-20, 0}, {20, 0}};
    Check("another renderer and a line added");
    second->SetEnabled(false);
    line->SetEnabled(false);
    Check("disabled");
    second->SetEnabled(true);
    // An object in the strip gets a component that moves it: it is followed from then on, its
    // children too.
    GameObject* tile = engine->Find("t0/0");
    ASSERT_NE(tile, nullptr);
    SpriteRenderer* child = Tile("child", {0, 1}, tile);
    Check("a child on a tile");
    tile->AddComponent<Mover>()->step = Vec3{1.5f, 0.25f, 0};
    for (int f = 0; f < 12; ++f) {
        engine->Frame();
        Check("moving tile, frame " + std::to_string(f));
    }
    child->gameObject().SetParent(nullptr);
    engine->Frame();
    Check("child left the moving tile");
    // Hud items keep their order among equals.
    auto* hud1 = engine->CreateObject("hud1")->AddComponent<Hud>();
    hud1->orders = {2, 1, 1};
    hud1->id = 1;
    auto* hud2 = engine->CreateObject("hud2")->AddComponent<Hud>();
    hud2->orders = {1, 0};
    hud2->id = 2;
    Check("screen items");
    hud1->SetEnabled(false);
    Check("a hud off");
}

TEST_F(DrawableCacheTest, ObjectsMovedAcrossTheView) {
    Strip(30);  // thousands of filed sprites: more than the renderer checks again in one frame
    // Things that move themselves, or are carried by a moving parent: children from the start,
    // and plain objects picked up out of view and carried into it.
    GameObject* runner = engine->CreateObject("runner");
    runner->transform().localPosition = Vec3{-37, 0, 0};
    runner->AddComponent<Mover>()->step = Vec3{1.7f, 0, 0};
    for (int i = 0; i < 6; ++i)
        Tile("carried" + std::to_string(i), {static_cast<float>(i) * 1.9f - 4, 1}, runner);
    Tile("carried-far", {0, -30}, runner);
    std::vector<SpriteRenderer*> riders;
    for (int i = 0; i < 4; ++i)
        riders.push_back(
            Tile("rider" + std::to_string(i), {-31.0f + 3.3f * static_cast<float>(i), 3}));
    Check("start");
    for (int f = 0; f < 45; ++f) {
        if (f == 2)
            for (SpriteRenderer* r : riders) r->gameObject().SetParent(runner);
        engine->Frame();
        Check("frame " + std::to_string(f));
    }
    // A still tile changed by outside code while in view: seen at once.
    GameObject* t = engine->Find("t1/0");
    ASSERT_NE(t, nullptr);
    t->transform().localPosition = Vec3{2, 3, 0};
    Check("moved within the view");
    t->transform().localScale = Vec3{-3, 2, 1};
    Check("mirrored and scaled");
    t->transform().localRotation = 30;
    Check("turned");
    t->GetComponent<SpriteRenderer>()->sprite = Picture("wide", 64, 8);
    Check("a bigger picture");
    t->transform().localPosition = Vec3{35, 3, 0};
    t->transform().localRotation = 0;
    Check("moved out of view");
    camera->transform().localPosition = Vec3{35, 0, -10};
    Check("the camera follows it");
    camera->transform().localPosition = Vec3{0, 0, -10};
    Check("the camera back");
    // Brought into view from out of it by outside code: shown after Refresh.
    t->transform().localPosition = Vec3{0, 3, 0};
    render->Refresh(*t);
    Check("brought back and refreshed");
    // A whole subtree of still objects moved together, through its parent.
    GameObject* group = engine->CreateObject("group");
    group->transform().localPosition = Vec3{-60, 0, 0};
    for (int i = 0; i < 5; ++i) Tile("g" + std::to_string(i), {static_cast<float>(i), 2}, group);
    Check("group far away");
    group->transform().localPosition = Vec3{-2, 0, 0};
    render->Refresh(*group);
    Check("group brought in and refreshed");
    // Without Refresh, the renderer's rounds over filed sprites find it within a few frames.
    group->transform().localPosition = Vec3{60, 0, 0};
    Check("group sent away");
    group->transform().localPosition = Vec3{-1, -2, 0};
    bool shown = false;
    for (int frame = 0; frame < 12 && !shown; ++frame) {
        render->Collect(*engine, plan);
        for (uint32_t i : plan.world) shown = shown || plan.items[i].sprite->name == "g0";
    }
    EXPECT_TRUE(shown);
    Check("group found again");
}

TEST_F(DrawableCacheTest, ObjectsSetDownAreFiledInSceneOrder) {
    // Carried sprites set down among sprites made after them draw before those among equals,
    // however they are filed.
    Strip(1);
    GameObject* carrier = engine->CreateObject("carrier");
    carrier->AddComponent<Mover>();  // moves nothing, but might
    std::vector<SpriteRenderer*> carried;
    for (int i = 0; i < 8; ++i)
        carried.push_back(
            Tile("carried" + std::to_string(i), {static_cast<float>(i) - 4, 1}, carrier));
    for (int i = 0; i < 8; ++i)
        Tile("later" + std::to_string(i), {static_cast<float>(i) - 3.5f, 1});
    Check("carried");
    engine->Frame();
    for (std::size_t i = 0; i < carried.size(); i += 2) {
        carried[i]->gameObject().SetParent(nullptr);
        Check("set down " + std::to_string(i));
    }
    for (std::size_t i = 1; i < carried.size(); i += 2) carried[i]->gameObject().SetParent(nullptr);
    Check("all set down");
    for (int step = 0; step < 12; ++step) {
        camera->transform().localPosition =
            Vec3{-12.0f + 2.3f * static_cast<float>(step), 0.5f, -10};
        Check("camera at step " + std::to_string(step));
    }
}

TEST_F(DrawableCacheTest, HugeAndFarAwaySprites) {
    Strip(1);
    SpriteRenderer* sea = Tile("sea", {0, 0});
    sea->gameObject().transform().localScale = Vec3{1000, 1, 1};
    SpriteRenderer* far = Tile("far", {1e12f, 0});
    Check("a huge sprite and one beyond any cell");
    far->gameObject().transform().localPosition = Vec3{3, 3, 0};
    sea->gameObject().transform().localScale = Vec3{1, 1, 1};
    sea->gameObject().transform().localPosition = Vec3{200, 0, 0};
    Check("both moved");
    camera->transform().localPosition = Vec3{200, 0, -10};
    Check("the camera at the sea");
}

TEST_F(DrawableCacheTest, SceneLoadsReplaceTheObjects) {
    auto scene = [](const std::string& prefix, int count, float x0) {
        std::string objects;
        for (int i = 0; i < count; ++i) {
            if (!objects.empty()) objects += ",";
            objects += R"({"name": ")" + prefix + std::to_string(i) + R"(", "position": [)" +
                       std::to_string(x0 + static_cast<float>(i) * 0.75f) +
                       R"(, 0], "components": [{"type": "SpriteRenderer", "fields": {"sprite": ")" +
                       prefix + std::to_string(i % 4) + R"(", "sortingOrder": )" +
                       std::to_string(i % 3) + "}}]}";
        }
        return R"({"objects": [{"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
                   "components": [{"type": "Camera", "fields": {"orthographicSize": 4}}]},
                   {"name": "keeper", "persistent": true, "position": [1, 1],
                    "components": [{"type": "SpriteRenderer", "fields": {"sprite": "keeper"}}]},)" +
               objects + "]}";
    };
    WriteScene("one.json", scene("one", 120, -40));
    WriteScene("two.json", scene("two", 90, -20));
    engine->scenes().Add("one", "one.json");
    engine->scenes().Add("two", "two.json");
    Strip(1);
    Check("before");
    ASSERT_TRUE(engine->LoadSceneNow("one"));
    EXPECT_GT(Check("scene one"), 5u);
    EXPECT_EQ(engine->Find("t0/0"), nullptr);
    engine->Frame();
    Check("a frame in scene one");
    ASSERT_TRUE(engine->LoadScene("two"));
    Check("load requested");
    engine->Frame();  // the load happens at the flush
    EXPECT_NE(engine->Find("two0"), nullptr);
    EXPECT_EQ(engine->Find("one0"), nullptr);
    EXPECT_EQ(engine->FindAllWithTag("Untagged").size(), 91u)
        << "the kept object once, scene two's objects";
    Check("scene two");
    ASSERT_TRUE(engine->LoadSceneNow("one"));
    Check("scene one again");
}

TEST_F(DrawableCacheTest, InstalledLateOrNotAtAll) {
    // Objects made before the system is installed are found at its first frame.
    Engine other("", registry);
    other.assets().SetLoader<Sprite>([](const std::string& name) { return Picture(name); });
    GameObject* cam = other.CreateObject("cam");
    cam->AddComponent<Camera>();
    for (int i = 0; i < 20; ++i) {
        GameObject* o = other.CreateObject("o" + std::to_string(i));
        o->transform().localPosition = Vec3{static_cast<float>(i) - 10, 0, 0};
        o->AddComponent<SpriteRenderer>()->sprite = Picture("o" + std::to_string(i % 3));
    }
    RenderSystem* late = other.AddSystem(std::make_unique<RenderSystem>());
    FramePlan mine;
    late->Collect(other, mine);
    FramePlan expected = FullScan(other);
    EXPECT_EQ(Drawn(mine, mine.world), Drawn(expected, expected.world));
    EXPECT_FALSE(mine.world.empty());
    // A system that is not installed in the engine walks it every time.
    RenderSystem loose;
    Strip(1);
    loose.Collect(*engine, mine);
    expected = FullScan(*engine);
    EXPECT_EQ(Drawn(mine, mine.world), Drawn(expected, expected.world));
    engine->Find("t0/0")->transform().localPosition = Vec3{100, 0, 0};
    engine->Find("t30/0")->transform().localPosition = Vec3{0.5f, 0.5f, 0};
    loose.Collect(*engine, mine);
    expected = FullScan(*engine);
    EXPECT_EQ(Drawn(mine, mine.world), Drawn(expected, expected.world));
}

TEST_F(DrawableCacheTest, TypesDeclaredStillKeepTheFrameRight) {
    // Tiles with a component the render system does not know: followed every frame at first,
    // filed once the type is declared still; the frames are the same either way.
    auto strip = Strip(1);
    for (SpriteRenderer* r : strip) r->gameObject().AddComponent<Marker>();
    Check("unknown component on every tile");
    render->TreatAsStill(typeid(Marker));
    Check("declared still");
    strip[40]->gameObject().transform().localPosition = Vec3{1, 2, 0};  // x = 0, in view
    Check("one moved in view");
    strip[40]->gameObject().AddComponent<Mover>()->step = Vec3{-1, 0, 0};
    for (int f = 0; f < 12; ++f) {
        engine->Frame();
        Check("a mover added, frame " + std::to_string(f));
    }
}

}  // namespace
}  // namespace kelp
