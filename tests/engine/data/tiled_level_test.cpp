// The shipped test level: what it turns into (objects, fields, references, the rig's values,
// merged colliders, tile drawing), how it plays in the engine (references filled, rays against
// slopes, planks and the cave) and a character walking it with the game's mover.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/audio/audio_output.h"
#include "engine/core/scene_file.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render/sprite_renderer.h"
#include "game/enemies/pathed_projectile_spawner.h"
#include "game/flow/game_manager.h"
#include "game/flow/level_manager.h"
#include "game/flow/sound_manager.h"
#include "game/movement/camera_follow.h"
#include "game/movement/controller2d.h"
#include "tests/engine/data/data_test_support.h"

namespace kelp::test {
namespace {

// Slack for values that went through float arithmetic. Ray hits and resting heights further down
// use the looser 1e-3.
constexpr float kTol = 1e-4f;

// Loads the level afresh on each call, so a test may keep its own copy. A failed load is recorded
// but does not stop the caller: it gets an empty object, so a test has to assert that a part is
// there before it indexes into it.
json Level() {
    std::string error;
    std::optional<json> scene = LoadMap(kTestLevel, error);
    EXPECT_TRUE(scene) << error;
    return scene ? *scene : json::object();
}

// The map's raw JSON, before any conversion, to compare the converted level with. Exceptions are
// off in the parse, so a missing or malformed file gives a discarded value, which the caller
// catches with is_object().
json MapFile() {
    std::ifstream in(kTestLevel);
    return json::parse(in, nullptr, false);
}

// --- the description -------------------------------------------------------------------------

TEST(TestLevel, LaysTheLevelValuesOverTheRig) {
    json scene = Level();
    ASSERT_TRUE(scene.contains("objects"));
    // The rig comes first, whole, with the map's values laid over its objects.
    EXPECT_EQ(scene["objects"][0].value("name", ""), "Firebase");
    const json* lm = FindObject(scene, "LevelManager");
    ASSERT_TRUE(lm);
    const json* f = FieldsOf(*lm, "LevelManager");
    ASSERT_TRUE(f);
    EXPECT_EQ((*f)["timer"], 200);
    EXPECT_EQ((*f)["alarmTimeLess"], 30);
    EXPECT_EQ((*f)["LevelName"], "Test Level");
    EXPECT_EQ((*f)["nextLevelName"], "level-1-1");
    EXPECT_EQ((*f)["isLastLevelOfWorld"], false);
    EXPECT_EQ((*f)["soundCheckpoint"], "checkpoint") << "the rig's own fields stay";

    const json* gm = FindObject(scene, "GameManager");
    ASSERT_TRUE(gm);
    // At this stage enums, templates and references are still plain names. The engine tests below
    // check that the same names turn into enum values, assets and object pointers.
    EXPECT_EQ((*FieldsOf(*gm, "GameManager"))["zeroLiveAction"], "ResetAllWorlds");
    EXPECT_EQ((*FieldsOf(*gm, "GameManager"))["CharacterPrefab"].size(), 10u);
    EXPECT_EQ((*FieldsOf(*gm, "GameManager"))["CharacterPrefab"][0], "character-1");
    EXPECT_EQ((*FieldsOf(*FindObject(scene, "SoundManager"), "SoundManager"))["musicsGame"],
              "level");

    const json* cam = FindObject(scene, "Main Camera");
    ASSERT_TRUE(cam);
    const json* follow = FieldsOf(*cam, "CameraFollow");
    ASSERT_TRUE(follow);
    // The reference is the name of an object, so it is worth something only if an object of that
    // name exists, which is looked up next.
    EXPECT_EQ((*follow)["Bounds"], "Level Bounds");
    EXPECT_EQ((*follow)["verticalOffset"], 1.0);
    EXPECT_EQ((*follow)["lookAheadDstX"], 2.0);
    EXPECT_TRUE(FieldsOf(*cam, "Camera")) << "the camera keeps its other components";

    // The camera bounds are the rectangle the map points at.
    const json* bounds = FindObject(scene, "Level Bounds");
    ASSERT_TRUE(bounds);
    // The position is the rectangle's centre: (20, 7) with a size of 40 by 14 covers x 0 to 40 and
    // y 0 to 14, the same extent as mapSize below.
    EXPECT_EQ((*bounds)["position"], json::array({20.0, 7.0}));
    EXPECT_EQ((*FieldsOf(*bounds, "BoxCollider2D"))["size"], json::array({40.0, 14.0}));

    // Scene-wide values sit beside the objects. LevelName shows up in both places: here and as a
    // field of the LevelManager component.
    const json& props = scene["properties"];
    EXPECT_EQ(props["world"], 1);
    EXPECT_EQ(props["level"], 9);
    EXPECT_EQ(props["LevelName"], "Test Level");
    EXPECT_EQ(props["music"], "level");
    EXPECT_EQ(props["mapSize"], json::array({40.0, 14.0}));
}

// One row checks an object's template, position and layer, and at most one field. A null component
// ends the row after the placement checks, and a null field asks just for the component to be
// there. Several rows may name the same object to look at several fields.
struct PlacedCase {
    const char* name;
    const char* templ;  // "" for a plain object
    double x, y;
    const char* layer;  // "" when the object keeps its template's
    const char* component;
    const char* field;
    // Its JSON kind picks the comparison: a floating-point number is compared with a tolerance,
    // anything else exactly. A braced list of name and value pairs becomes a JSON object, which is
    // why real arrays are spelled json::array.
    json value;
};

TEST(TestLevel, PlacesObjectsWithTheirFields) {
    json scene = Level();
    const PlacedCase cases[] = {
        {"Character 1 1", "character-1", 2.5, 3, "", "Player", "maxHealth", 4},
        {"Character 1 1", "character-1", 2.5, 3, "", "RangeAttack", "fireRate", 0.3},
        {"CheckPoint 1", "", 2.5, 3, "", "SpriteRenderer", "sprite", "checkpoint-flag-down"},
        {"CheckPoint 2", "", 20.5, 3, "", "CheckPoint", nullptr, nullptr},
        {"Finish Flag", "", 36.5, 3, "Trigger", "BoxCollider2D", "size", json::array({1, 2})},
        {"Finish Flag", "", 36.5, 3, "Trigger", "BoxCollider2D", "isTrigger", true},
        {"Finish Flag", "", 36.5, 3, "Trigger", "GameFinishFlag", nullptr, nullptr},
        // A rectangle stands on the middle of its bottom edge; its size came as a class value.
        {"Kill Zone", "", 29.5, -1, "Trigger", "BoxCollider2D", "size", {{"x", 5}, {"y", 1.5}}},
        {"Spikes", "", 9.5, 3, "Enemies", "GiveDamageToPlayer", "pushPlayer", json::array({2, 6})},
        {"Spikes", "", 9.5, 3, "Enemies", "GiveDamageToPlayer", "DamageToPlayer", 1},
        {"Shooter", "", 34.5, 9, "", "PathedProjectileSpawner", "Destination", "Shot Target"},
        {"Shooter", "", 34.5, 9, "", "PathedProjectileSpawner", "Projectile", "skill-shot-1"},
        {"Shot Target", "", 24.5, 9, "", nullptr, nullptr, nullptr},
        // Tile objects are pictures of their tile, tinted by a colour property.
        {"Kelp", "", 7.5, 3, "", "SpriteRenderer", "sprite", "deco-kelp"},
        {"Kelp", "", 7.5, 3, "", "SpriteRenderer", "sortingOrder", 3},
        {"Object 12", "", 16, 4, "", "SpriteRenderer", "sprite", "deco-rock"},
    };
    for (const PlacedCase& c : cases) {
        // The null pointers in the table are swapped for empty text here, because a std::string
        // cannot be built from a null pointer.
        SCOPED_TRACE(std::string(c.name) + " " + (c.component ? c.component : "") + "." +
                     (c.field ? c.field : ""));
        const json* o = FindObject(scene, c.name);
        ASSERT_TRUE(o);
        // The default makes a missing key equal to the empty text in the table, so one comparison
        // covers both "has this template" and "has none". The layer check works the same way.
        EXPECT_EQ(o->value("template", ""), c.templ);
        ASSERT_TRUE(o->contains("position"));
        EXPECT_NEAR((*o)["position"][0].get<double>(), c.x, kTol);
        EXPECT_NEAR((*o)["position"][1].get<double>(), c.y, kTol);
        EXPECT_EQ(o->value("layer", ""), c.layer);
        if (!c.component) continue;
        const json* f = FieldsOf(*o, c.component);
        ASSERT_TRUE(f) << "no " << c.component;
        if (c.field) {
            ASSERT_TRUE(f->contains(c.field));
            // A value such as 0.3 has no exact binary form, so it gets a tolerance. Whole numbers
            // need none: the JSON library compares integers and floats by value, so a stored 1.0
            // still equals the 1 in the table.
            if (c.value.is_number_float()) {
                EXPECT_NEAR((*f)[c.field].get<double>(), c.value.get<double>(), kTol);
            } else {
                EXPECT_EQ((*f)[c.field], c.value);
            }
        }
    }
    const json* kelp = FindObject(scene, "Kelp");
    // The stored colour runs red, green, blue, alpha, while the property text puts alpha first. So
    // index 0 is c0 (192 / 255, about 0.753) and index 3 is ff, which is 1.
    json color = (*FieldsOf(*kelp, "SpriteRenderer"))["color"];
    EXPECT_NEAR(color[0].get<double>(), 0xc0 / 255.0, kTol);  // #ffc0ffd0
    EXPECT_NEAR(color[3].get<double>(), 1.0, kTol);
    EXPECT_EQ((*FindObject(scene, "Kelp Mirrored"))["scale"], json::array({-1.0, 1.0}))
        << "a flipped tile object faces left";
}

TEST(TestLevel, MergesTheGroundIntoTwoOutlinesAndThePlanksIntoThreeSpans) {
    json scene = Level();
    const json* ground = FindObject(scene, "Level Ground");
    ASSERT_TRUE(ground);
    EXPECT_EQ((*ground)["layer"], "Ground");
    // Left of the pit (with the cave, the slopes and the hidden edge wall) and right of it.
    ASSERT_EQ((*ground)["components"].size(), 2u);
    // A looped edge joins its last point back to its first, so the point list does not repeat the
    // starting corner.
    for (const json& c : (*ground)["components"]) {
        EXPECT_EQ(c["type"], "EdgeCollider2D");
        EXPECT_EQ(c["fields"]["loop"], true);
    }
    // The right piece: ground and the wall, six corners for 9 + 6 tiles.
    EXPECT_EQ((*ground)["components"][1]["fields"]["points"],
              json::parse("[[31,0],[40,0],[40,9],[39,9],[39,3],[31,3]]"));

    const json* planks = FindObject(scene, "Level Platforms");
    ASSERT_TRUE(planks);
    EXPECT_EQ((*planks)["layer"], "Platform");
    EXPECT_EQ((*planks)["tag"], "Through");
    // Collecting the spans as text in a set makes their order irrelevant. The text form also
    // requires the coordinates to be stored as floats, since an integer 5 would print as 5 and not
    // as 5.0. A set drops duplicates, so the count of three is checked separately in the engine
    // test.
    std::set<std::string> spans;
    for (const json& c : (*planks)["components"]) spans.insert(c["fields"]["points"].dump());
    EXPECT_EQ(spans, (std::set<std::string>{"[[5.0,7.0],[9.0,7.0]]", "[[20.0,8.0],[23.0,8.0]]",
                                            "[[34.0,7.0],[35.0,7.0]]"}));
}

TEST(TestLevel, DrawsEveryVisibleTileOnce) {
    json scene = Level();
    json map = MapFile();
    ASSERT_TRUE(map.is_object());
    for (const json& layer : map["layers"]) {
        if (layer["type"] != "tilelayer") continue;
        std::string name = layer["name"];
        SCOPED_TRACE(name);
        int used = 0;
        // A cell holds 0 when it is empty, and each other cell adds one. The ids are read as
        // 64-bit unsigned because Tiled keeps its flip flags in the top bits of a 32-bit id, which
        // would overflow a signed int.
        for (const json& g : layer["data"]) used += g.get<uint64_t>() != 0;
        const json* drawn = FindObject(scene, "Tiles " + name);
        if (!layer["visible"].get<bool>()) {
            EXPECT_FALSE(drawn) << "a hidden layer only collides";
            continue;
        }
        ASSERT_TRUE(drawn);
        // Equal counts mean that no used cell was dropped and no empty one was drawn.
        EXPECT_EQ((*drawn)["children"].size(), static_cast<std::size_t>(used));
    }
    const json* ground = FindObject(scene, "Tiles Ground");
    ASSERT_TRUE(ground);
    // Column 0, row 11 of the map is the grass edge at world (0.5, 2.5).
    bool found = false;
    // Tiles are named by column and row, and rows count down from the top of the map while world y
    // counts up.
    for (const json& t : (*ground)["children"])
        if (t["name"] == "Tile 0,11") {
            found = true;
            // The tile's centre: x is 0 + 0.5, and y is the map height less the row and half a
            // tile, 14 - 11 - 0.5 = 2.5.
            EXPECT_EQ(t["position"], json::array({0.5, 2.5}));
            EXPECT_EQ((*FieldsOf(t, "SpriteRenderer"))["sprite"], "tile-grass-left");
        }
    // Without this flag a missing tile would let the loop end with nothing checked.
    EXPECT_TRUE(found);
    // The mirrored slope tile is drawn mirrored.
    for (const json& t : (*ground)["children"])
        if (t["name"] == "Tile 18,10") {
            EXPECT_EQ(t["scale"], json::array({-1.0, 1.0}));
        }
    // The scenery layer draws behind, faded and tinted.
    const json* back = FindObject(scene, "Tiles Back");
    ASSERT_TRUE(back);
    // The first tile stands for its layer: fade and tint are stored in the sprite's own colour,
    // alpha 0.7 and red b0 (176 / 255, about 0.690).
    const json& f = (*FieldsOf((*back)["children"][0], "SpriteRenderer"));
    EXPECT_EQ(f["sortingOrder"], -1);
    EXPECT_NEAR(f["color"][3].get<double>(), 0.7, 1e-6);
    EXPECT_NEAR(f["color"][0].get<double>(), 0xb0 / 255.0, 1e-6);
}

TEST(TestLevel, ItsSceneFileFormReadsBackAsTheSameLevel) {
    // The map as a scene file (include + overrides), read by the engine's scene file reader
    // from a content folder that has the rig.
    std::string error;
    std::optional<std::string> text = tiled::ReadTextFile(kTestLevel);
    ASSERT_TRUE(text);
    // Unlike Level(), this form does not contain the rig. It names it as an include and lists the
    // map's values as overrides.
    std::optional<json> file = tiled::MapTextToSceneFile(*text, kTestLevel, Options(), error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ((*file)["include"], json::array({"level-rig"}));
    const json* lm = FindObject(*file, "LevelManager");
    ASSERT_TRUE(lm);
    // The mark tells a change to an object of the included rig from a new object with the same
    // name.
    EXPECT_EQ((*lm)["override"], true);

    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("kelp-scene-file-" + std::to_string(::getpid()));
    fs::create_directories(dir / "scenes");
    // The folder gets these two files and the map and nothing else, so the scene file has to read
    // back with just them. Overwriting matters if an earlier process with the same id left its
    // folder behind, because a plain copy onto an existing file is an error.
    for (const char* rig : {"level-rig.json", "account-object.json"})
        fs::copy_file(kContent + "/scenes/" + rig, dir / "scenes" / rig,
                      fs::copy_options::overwrite_existing);
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // flushed and closed before the reader opens it.
    std::ofstream(dir / "scenes/test-level.json") << file->dump();
    std::optional<json> read = ReadSceneFile(dir.string(), "scenes/test-level.json", error);
    // Removed before the result is asserted, so a failed read does not leave the folder behind.
    fs::remove_all(dir);
    ASSERT_TRUE(read) << error;
    // Compares the entire document, including the order of objects and components. Only the order
    // of keys within an object does not matter.
    EXPECT_EQ(*read, Level());
}

// --- in the engine ---------------------------------------------------------------------------

class TestLevelInEngine : public ::testing::Test {
  protected:
    // The order matters: the log is emptied first so that it holds just this load's messages, the
    // test types are registered before the engine is built, and the Tiled scenes are installed
    // before one of them is asked for by name.
    void SetUp() override {
        log::SetConsole(false);
        log::ClearCaptured();
        RegisterTestTypes();
        engine = std::make_unique<Engine>(kContent);
        std::string err;
        ASSERT_TRUE(engine->scenes().Load(kContent, err)) << err;
        InstallTiledScenes(*engine, GameLevelBindings());
        ASSERT_TRUE(engine->LoadSceneNow("test-level"));
        // A few frames let the components run their first updates, so errors raised there are in
        // the log before a test looks at it.
        for (int i = 0; i < 3; ++i) engine->Frame();
    }
    void TearDown() override { engine.reset(); }

    // Casts a ray against one named layer, or against ground and planks together for "solid". The
    // length of 100 exceeds the level's diagonal of about 42, so a miss from inside the level
    // means that nothing lies in that direction.
    RaycastHit Cast(Vec2 from, Vec2 dir, const char* layers = "solid") {
        LayerMask mask = std::string(layers) == "solid" ? Layers::Mask({"Ground", "Platform"})
                                                        : Layers::Mask({layers});
        return PhysicsWorld::Of(*engine).Raycast(from, dir, 100, mask);
    }

    std::unique_ptr<Engine> engine;
};

TEST_F(TestLevelInEngine, LoadsWithoutAnErrorAndFillsReferences) {
    EXPECT_EQ(log::CapturedCounts()[2], 0u);
    // Repeats the text of each error in the failure, since a count alone would not tell what went
    // wrong.
    for (const auto& l : log::Captured())
        if (l.level == log::Level::Error) ADD_FAILURE() << l.text;

    ASSERT_TRUE(LevelManager::Instance(*engine));
    EXPECT_EQ(LevelManager::Instance(*engine)->timer, 200);
    EXPECT_EQ(LevelManager::Instance(*engine)->LevelName, "Test Level");
    ASSERT_TRUE(GameManager::Instance(*engine));
    EXPECT_EQ(GameManager::Instance(*engine)->zeroLiveAction,
              GameManager::ZeroLivesAction::ResetAllWorlds);
    auto* sound = engine->FindObjectOfType<SoundManager>();
    // The name "level" from the description has become a pointer to the asset, so it needs a null
    // check before its name is read.
    ASSERT_TRUE(sound && sound->musicsGame);
    EXPECT_EQ(sound->musicsGame->name, "level");

    auto* shooter = engine->Find("Shooter")->GetComponent<PathedProjectileSpawner>();
    ASSERT_TRUE(shooter);
    EXPECT_EQ(shooter->Destination.get(), engine->Find("Shot Target"));

    auto* follow = engine->FindObjectOfType<CameraFollow>();
    ASSERT_TRUE(follow && follow->Bounds);
    // The field refers to the collider, not to its object, so the comparison goes through the
    // collider's owner.
    EXPECT_EQ(&follow->Bounds->gameObject(), engine->Find("Level Bounds"));
    // The centre at 20 plus half the width of 40 puts the right edge at 40.
    EXPECT_NEAR(follow->Bounds->bounds().max.x, 40, kTol);

    GameObject* ground = engine->Find("Level Ground");
    ASSERT_TRUE(ground);
    // Each merged outline and each plank span becomes a collider component of its own on one
    // shared object.
    EXPECT_EQ(ground->GetComponents<EdgeCollider2D>().size(), 2u);
    EXPECT_EQ(engine->Find("Level Platforms")->GetComponents<EdgeCollider2D>().size(), 3u);
    EXPECT_EQ(engine->currentScene().name, "test-level");
}

// One ray and what it should meet. When hits is false the fields after it are ignored, and when
// distance is 0 the normal is ignored.
struct RayCase {
    const char* name;
    Vec2 from, dir;
    const char* layers;
    bool hits;
    float distance;
    Vec2 normal;
    const char* tag;
};

TEST_F(TestLevelInEngine, RaysMeetTheSurfacesTheTilesDraw) {
    // One over the square root of two: both parts of the unit normal of a 45 degree slope.
    const float s = 0.70710678f;
    // Distances follow from the surface height under the ray. The rise at x 12.5 is halfway from 3
    // to 4, so a ray from 6 travels 6 - 3.5 = 2.5. The half slope climbs one unit over two, so at
    // x 23.5 it stands at 3.25, the distance is 2.75 and the normal is (-1, 2) divided by the
    // square root of 5.
    const RayCase cases[] = {
        {"flat ground", {5.5f, 6}, {0, -1}, "solid", true, 3, {0, 1}, "Untagged"},
        {"the 45 degree rise", {12.5f, 6}, {0, -1}, "solid", true, 2.5f, {-s, s}, "Untagged"},
        {"its mirror going down", {18.5f, 6}, {0, -1}, "solid", true, 2.5f, {s, s}, "Untagged"},
        {"the half slopes",
         {23.5f, 6},
         {0, -1},
         "solid",
         true,
         2.75f,
         {-0.4472136f, 0.8944272f},
         "Untagged"},
        {"a plank from above", {6.5f, 9}, {0, -1}, "solid", true, 2, {0, 1}, "Through"},
        {"a plank from below", {6.5f, 5}, {0, 1}, "Platform", true, 2, {0, -1}, "Through"},
        {"the cave is hollow", {14.5f, 1.5f}, {0, 1}, "Ground", true, 0.5f, {0, -1}, "Untagged"},
        {"the ground is solid inside", {5.5f, 1.5f}, {0, 1}, "Ground", true, 0, {0, 0}, "Untagged"},
        {"the pit has no floor", {29, 6}, {0, -1}, "solid", false, 0, {0, 0}, ""},
        {"the wall", {37, 5}, {1, 0}, "solid", true, 2, {-1, 0}, "Untagged"},
        {"the hidden edge layer walls the left",
         {3, 8},
         {-1, 0},
         "solid",
         true,
         2,
         {1, 0},
         "Untagged"},
    };
    for (const RayCase& c : cases) {
        SCOPED_TRACE(c.name);
        RaycastHit hit = Cast(c.from, c.dir, c.layers);
        ASSERT_EQ(static_cast<bool>(hit), c.hits);
        if (!c.hits) continue;
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
        // A ray that starts inside a solid hits at distance 0, where it has crossed no surface
        // whose direction could be checked.
        if (c.distance > 0) {
            EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-3f);
            EXPECT_NEAR(hit.normal.y, c.normal.y, 1e-3f);
        }
        EXPECT_EQ(hit.tag(), c.tag);
    }
}

// --- walking it ------------------------------------------------------------------------------

/// Moves its character once per frame after all updates, as the player does.
struct Walker : Component {
    // Has to be set before the first frame after the component is added, because LateUpdate uses
    // it without a null check.
    Controller2D* mover = nullptr;
    // Distance per frame, not per second: it goes to the mover unscaled, so 0.1 means a tenth of a
    // unit each frame.
    Vec3 velocity{};
    // The direction the player would be holding; y at -1 asks to drop through a plank.
    Vec2 input{};
    void LateUpdate() override { mover->Move(velocity, input); }
};

/// The level's collision only, in an engine of its own, with a character the size of the hero.
class WalkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        log::SetConsole(false);
        log::ClearCaptured();
        RegisterTestTypes();
        json scene = Level();
        for (const char* name : {"Level Ground", "Level Platforms"}) {
            const json* d = FindObject(scene, name);
            ASSERT_TRUE(d);
            ASSERT_TRUE(engine.SpawnDescription(*d, "test level"));
        }
    }
    // Builds a character whose feet stand at the given point. The collider is 1.3 high and centred
    // on the object, so the object goes half of that, 0.65, above the feet.
    Walker* Character(Vec2 feet) {
        GameObject* o = engine.CreateObject("Walker");
        o->layer = *Layers::Index("Player");
        o->transform().localPosition = {feet.x, feet.y + 0.65f, 0};
        o->AddComponent<BoxCollider2D>()->size = {0.7f, 1.3f};
        auto* c = o->AddComponent<Controller2D>();
        // Its own layer, Player, is not in the mask, so the mover cannot collide with the
        // character itself.
        c->collisionMask = Layers::Mask({"Ground", "Platform"});
        auto* w = o->AddComponent<Walker>();
        w->mover = c;
        // Velocity is still zero, so these frames start the new components without walking
        // anywhere.
        engine.Frame();
        engine.Frame();
        return w;
    }
    // Read from the collider's bounds, so it reports where the box really stands: its middle in x
    // and its bottom edge in y.
    static Vec2 Feet(const Walker* w) {
        Bounds b = w->GetComponent<BoxCollider2D>()->bounds();
        return {b.center().x, b.min.y};
    }
    Engine engine{"", Registry::Global()};
};

TEST_F(WalkTest, WalksOverTileSeamsSlopesAndHalfSlopesWithoutSnagging) {
    // The hidden wall's face is at x 1 and the box is 0.35 wide on each side, so its left edge
    // starts clear of the wall at 1.25.
    Walker* w = Character({1.6f, 3});
    w->velocity = {0.1f, -0.1f, 0};  // a steady pace and a push down, as gravity gives
    Vec2 last = Feet(w);
    int frames = 0;
    float peakOnRise = 3;
    // The limit leaves room for the slowest pace accepted below: 25.6 units at about 0.07 a frame
    // take some 366 frames, and at full pace 256.
    while (Feet(w).x < 27.2f && frames++ < 400) {
        engine.Frame();
        Vec2 now = Feet(w);
        // Progress since the previous frame. On the 45 degree rise a pace of 0.1 along the slope
        // leaves 0.1 * 0.707 = 0.0707 sideways, which just clears the lower limit.
        float dx = now.x - last.x;
        SCOPED_TRACE("at x " + std::to_string(now.x) + " y " + std::to_string(now.y));
        // Never held back: full pace on the flat, the slope's share of it on slopes.
        ASSERT_GT(dx, 0.1f * 0.7f - kTol);
        ASSERT_FALSE(w->mover->collisions.right);
        // Checks height, pace and ground contact, but only while the character is within the given
        // stretch. The stretches stop short of the slopes because the box reaches 0.35 past its
        // middle: with the rise starting at 12, its corner gets there when the middle is at 11.65,
        // so the first stretch ends at 11.4.
        auto flatAt = [&](float x0, float x1, float y) {
            if (now.x >= x0 && now.x <= x1) {
                EXPECT_NEAR(now.y, y, 1e-3f);
                EXPECT_NEAR(dx, 0.1f, kTol);
                EXPECT_TRUE(w->mover->collisions.below);
            }
        };
        flatAt(2, 11.4f, 3);      // eleven tile seams on the first run
        flatAt(13.6f, 17.4f, 4);  // the plateau over the cave
        flatAt(19.6f, 22.4f, 3);
        flatAt(25.6f, 27.2f, 4);
        if (now.x > 12 && now.x < 13.6f) {
            // Climbing, never dropping back (past the top the mover settles by its skin width).
            EXPECT_GE(now.y, peakOnRise - Controller2D::skinWidth - kTol);
            peakOnRise = std::max(peakOnRise, now.y);
        }
        last = now;
    }
    // The position is tested before the counter, so reaching the goal leaves the count as it was,
    // while running out of frames leaves it at 401.
    EXPECT_LT(frames, 400) << "the walk did not reach the pit";
    EXPECT_NEAR(peakOnRise, 4, 0.05f);
}

TEST_F(WalkTest, PlanksLetACharacterUpThroughHoldItAndDropItOnRequest) {
    Walker* w = Character({7, 3});
    // Twenty frames at 0.25 lift the feet by 5, from 3 to 8, through the plank at 7. Ending at
    // exactly 8 shows that the plank took nothing from the climb.
    w->velocity = {0, 0.25f, 0};
    for (int i = 0; i < 20; ++i) {
        engine.Frame();
        ASSERT_FALSE(w->mover->collisions.above) << "rising through a plank is never blocked";
    }
    EXPECT_NEAR(Feet(w).y, 8, 1e-3f);

    // Thirty frames at 0.1 could carry the feet down to 5, so stopping at 7 is the plank's doing.
    w->velocity = {0, -0.1f, 0};
    for (int i = 0; i < 30; ++i) engine.Frame();
    EXPECT_NEAR(Feet(w).y, 7, 1e-3f) << "lands on the plank";
    EXPECT_TRUE(w->mover->collisions.below);

    // The downward velocity is still set, and the input adds the request to drop. Five frames then
    // take the feet about half a unit down, to roughly 6.5.
    w->input = {0, -1};
    for (int i = 0; i < 5; ++i) engine.Frame();
    EXPECT_LT(Feet(w).y, 6.9f) << "down drops through";
    // With the request withdrawn the fall goes on, since the plank is already above the feet.
    // About 35 frames reach the ground and 60 leave slack.
    w->input = {};
    for (int i = 0; i < 60; ++i) engine.Frame();
    EXPECT_NEAR(Feet(w).y, 3, 1e-3f) << "and lands on the ground below";
}

}  // namespace
}  // namespace kelp::test
