// The reader knows no game: plain map properties, the camera bounds, the scenes under a map and
// the layers of the generated ground are whatever bindings it is given, and its errors list
// what those bindings accept.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/layers.h"
#include "tests/engine/data/data_test_support.h"

namespace kelp::test {
namespace {

/// The scene under the maps below: one object with each test component.
json OwnRig() {
    // The two components sit on separate objects, so a test can tell by object where a bound value
    // ended up.
    return json::parse(R"({"objects": [
        {"name": "Clock", "components": [{"type": "TestSpeed"}]},
        {"name": "Eye", "components": [{"type": "TestLinks"}]}
    ], "properties": {}})");
}

/// Bindings of a game that is not this one, over the test components.
tiled::LevelBindings OwnBindings() {
    tiled::LevelBindings b;
    // Each entry reads as map property, component type, field: "pace" is written to
    // TestSpeed.speed and "caption" to TestLinks.label.
    b.fields = {{"pace", "TestSpeed", "speed"}, {"caption", "TestLinks", "label"}};
    // Numbers go to no component: they land in the scene's own "properties", and must be ints from
    // 1.
    b.numbers = {"stage"};
    // Together these two say which field receives the reference to the bounds object; with OwnRig
    // that is the "target" of Eye.
    b.boundsComponent = "TestLinks";
    b.boundsField = "target";
    b.defaultIncludes = {"own-rig"};
    // The three generated objects get three different layers, so a binding used for the wrong
    // object shows up in the checks.
    b.boundsLayer = "Trigger";
    b.groundLayer = "Item";
    b.platformsLayer = "Water";
    b.platformsTag = "Plank";
    return b;
}

/// BaseMap without its include, so that the bindings' default scenes lie under it.
json OwnMap() {
    json map = BaseMap();
    // With no "include" left, the reader falls back to defaultIncludes. The empty list also gives
    // the error cases a place to append their one property.
    map["properties"] = json::array();
    return map;
}

// What one load gave: scene is empty on failure, with the reason in error, and scenesRead keeps
// the requested scene names in order.
struct Loaded {
    std::optional<json> scene;
    std::string error;
    std::vector<std::string> scenesRead;
};

Loaded Load(const json& map, const tiled::LevelBindings& bindings) {
    Loaded out;
    tiled::LoadOptions o = Options(kFixtures);
    o.level = bindings;
    // Answers any name with OwnRig and records what was asked for, so no scene file is needed. It
    // holds a reference to a local, which is fine because the options do not outlive this call.
    o.readScene = [&out](const std::string& name, std::string&) -> std::optional<json> {
        out.scenesRead.push_back(name);
        return OwnRig();
    };
    out.scene = tiled::LoadTiledSceneText(map.dump(), "own.tmj", o, out.error);
    return out;
}

TEST(LevelBindings, TheReaderAppliesTheBindingsItIsGiven) {
    json map = OwnMap();
    // One property for each kind of binding: a float field, a text field, a scene number and an
    // object reference. The 3 is the id of the linker object.
    map["properties"] = json::array({Prop("pace", "float", 2.5), Prop("caption", "string", "Hi"),
                                     Prop("stage", "int", 4), Prop("cameraBounds", "object", 3)});
    Loaded l = Load(map, OwnBindings());
    ASSERT_TRUE(l.scene) << l.error;
    const json& scene = *l.scene;
    EXPECT_EQ(l.scenesRead, std::vector<std::string>{"own-rig"}) << "the default scenes";

    const json* clock = FindObject(scene, "Clock");
    ASSERT_TRUE(clock);
    EXPECT_EQ((*FieldsOf(*clock, "TestSpeed"))["speed"], 2.5);
    const json* eye = FindObject(scene, "Eye");
    ASSERT_TRUE(eye);
    EXPECT_EQ((*FieldsOf(*eye, "TestLinks"))["label"], "Hi");
    // The reference is stored as the name of the generated object, not as the map's object id.
    EXPECT_EQ((*FieldsOf(*eye, "TestLinks"))["target"], "Level Bounds");
    EXPECT_EQ(scene["properties"]["stage"], 4);

    // The generated objects go on the layers the bindings name.
    const json* bounds = FindObject(scene, "Level Bounds");
    ASSERT_TRUE(bounds);
    EXPECT_EQ((*bounds)["layer"], "Trigger");
    EXPECT_EQ((*bounds)["position"], json::array({3.0, 0.5})) << "the linker's rectangle";
    const json* ground = FindObject(scene, "Level Ground");
    ASSERT_TRUE(ground);
    EXPECT_EQ((*ground)["layer"], "Item");
    const json* planks = FindObject(scene, "Level Platforms");
    ASSERT_TRUE(planks);
    EXPECT_EQ((*planks)["layer"], "Water");
    EXPECT_EQ((*planks)["tag"], "Plank");
}

TEST(LevelBindings, WithoutBoundsOrLayersNothingIsMadeUp) {
    tiled::LevelBindings b = OwnBindings();
    // boundsField keeps its value, so an empty component name alone has to turn the bounds off.
    b.boundsComponent.clear();
    // Ground and platforms are still generated without these names; the keys must be absent, not
    // present with an empty text.
    b.boundsLayer = b.groundLayer = b.platformsLayer = b.platformsTag = "";
    Loaded l = Load(OwnMap(), b);
    ASSERT_TRUE(l.scene) << l.error;
    EXPECT_FALSE(FindObject(*l.scene, "Level Bounds"));
    EXPECT_FALSE(FieldsOf(*FindObject(*l.scene, "Eye"), "TestLinks")->contains("target"));
    const json* ground = FindObject(*l.scene, "Level Ground");
    ASSERT_TRUE(ground);
    EXPECT_FALSE(ground->contains("layer"));
    const json* planks = FindObject(*l.scene, "Level Platforms");
    ASSERT_TRUE(planks);
    EXPECT_FALSE(planks->contains("layer"));
    EXPECT_FALSE(planks->contains("tag"));
}

TEST(LevelBindings, ErrorsListWhatIsBound) {
    // Differs from OwnBindings in the component alone, so the second case shows "cameraBounds"
    // leaving the list of accepted names.
    tiled::LevelBindings noBounds = OwnBindings();
    noBounds.boundsComponent.clear();
    struct Case {
        const char* name;
        tiled::LevelBindings bindings;
        json prop;
        std::string says;
    };
    // The expected lists follow one order: bound fields, bound numbers, cameraBounds if bound,
    // then the names accepted with any bindings. Empty bindings leave just those last ones.
    const Case cases[] = {
        {"another game's plain name", OwnBindings(), Prop("timer", "int", 100),
         "map property \"timer\": is not a level value (pace, caption, stage, cameraBounds, "
         "include, description, or Component.field)"},
        {"camera bounds with no camera bound", noBounds, Prop("cameraBounds", "object", 3),
         "map property \"cameraBounds\": is not a level value (pace, caption, stage, include, "
         "description, or Component.field)"},
        {"nothing bound at all", tiled::LevelBindings{}, Prop("pace", "int", 1),
         "is not a level value (include, description, or Component.field)"},
        {"a bound number below 1", OwnBindings(), Prop("stage", "int", 0),
         "map property \"stage\": must be an int from 1"},
        {"a bound field given a value it cannot take", OwnBindings(),
         Prop("pace", "string", "fast"), "map property \"pace\": TestSpeed.speed:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json map = OwnMap();
        map["properties"].push_back(c.prop);
        Loaded l = Load(map, c.bindings);
        EXPECT_FALSE(l.scene);
        // A search rather than a comparison, as some cases give just a part of the line.
        EXPECT_NE(l.error.find(c.says), std::string::npos) << l.error;
    }
}

TEST(LevelBindings, ALayerErrorListsTheDefinedLayers) {
    json map = OwnMap();
    Linker(map)["properties"].push_back(Prop("layer", "string", "Lava"));
    Loaded l = Load(map, OwnBindings());
    ASSERT_FALSE(l.scene);
    std::string list;
    // Built from the registered layers so that the test needs no edit when they change. The
    // separator goes before each name but the first, as in "A, B".
    for (const std::string& n : Layers::Defined()) list += (list.empty() ? "" : ", ") + n;
    ASSERT_FALSE(list.empty()) << "the game's registration names its layers";
    EXPECT_NE(l.error.find("must name an object layer (" + list + ")"), std::string::npos)
        << l.error;
}

/// Two engines in one process, each with the reader installed with bindings of its own, load
/// the same map from disk.
TEST(LevelBindings, EachEngineReadsMapsWithItsOwnBindings) {
    log::SetConsole(false);
    RegisterTestTypes();
    namespace fs = std::filesystem;
    // The process id keeps test processes running side by side out of each other's folder; the
    // next line clears what an earlier process with the same id may have left.
    fs::path dir = fs::temp_directory_path() / ("kelp-bindings-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // The engines read a copy of the fixtures, so the files written below never touch the
    // originals.
    fs::copy(kFixtures, dir, fs::copy_options::recursive);
    fs::create_directories(dir / "maps");
    // The unnamed stream is closed at the end of the statement, so the text is on disk before an
    // engine reads it. The file name has to match the default include "own-rig".
    std::ofstream(dir / "scenes/own-rig.json") << OwnRig().dump();
    json map = OwnMap();
    map["properties"] = json::array({Prop("pace", "int", 3)});
    std::ofstream(dir / "maps/own.tmj") << map.dump();

    tiled::LevelBindings toClock = OwnBindings();
    tiled::LevelBindings toEye = OwnBindings();
    // The same map property now leads to another component, so bindings leaking between the
    // engines would put the 3 on the wrong object.
    toEye.fields = {{"pace", "TestLinks", "speed"}};
    Engine a(dir.string()), b(dir.string());
    // Both readers are installed before either engine loads. Were the bindings shared, the second
    // install would replace the first and engine a would fill Eye instead of Clock.
    InstallTiledScenes(a, toClock);
    InstallTiledScenes(b, toEye);
    for (Engine* e : {&a, &b}) {
        e->scenes().Add("own", "maps/own.tmj");
        ASSERT_TRUE(e->LoadSceneNow("own"));
    }
    // Both scenes are already loaded, so the checks below no longer need the folder.
    fs::remove_all(dir);

    GameObject* clockA = a.Find("Clock");
    GameObject* eyeB = b.Find("Eye");
    ASSERT_TRUE(clockA && eyeB);
    EXPECT_EQ(clockA->GetComponent<TestSpeed>()->speed, 3);
    // The other component with a speed must stay at 0, which shows the value went to one place and
    // not to both.
    EXPECT_EQ(a.Find("Eye")->GetComponent<TestLinks>()->speed, 0);
    EXPECT_EQ(eyeB->GetComponent<TestLinks>()->speed, 3);
    EXPECT_EQ(b.Find("Clock")->GetComponent<TestSpeed>()->speed, 0);
    // The bounds object is made and filled in by each engine for its own camera.
    EXPECT_EQ(eyeB->GetComponent<TestLinks>()->target.get(), b.Find("Level Bounds"));
}

}  // namespace
}  // namespace kelp::test
