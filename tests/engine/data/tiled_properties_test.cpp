// Custom properties of every Tiled type filling component fields of every kind, through the
// engine's own scene loading: the values the built components end up with.
#include <functional>

#include "game/flow/level_manager.h"
#include "tests/engine/data/data_test_support.h"

namespace kelp::test {
namespace {

/// An engine over the fixture content whose "map" scene is the given map text.
class MapInEngine : public ::testing::Test {
  protected:
    // Builds no engine yet: each test puts its map together first and then calls Load.
    void SetUp() override {
        log::SetConsole(false);
        log::ClearCaptured();
        RegisterTestTypes();
    }
    // Replaces the engine, so nothing built from an earlier map is left when a test loads several.
    // The assertion at the end leaves only this function, not the test, so callers have to check
    // what they use afterwards.
    void Load(const json& map) {
        engine = std::make_unique<Engine>(kFixtures);
        // The file name says where the map pretends to lie. Its text comes from the reader set
        // below, while the path is still handed on with it.
        engine->scenes().Add("map", "maps/inline.tmj");
        std::string text = map.dump();
        // Has to be set before the scene is loaded. The text is captured by value because the
        // engine keeps the reader after this function has returned.
        engine->SetSceneReader(
            ".tmj", [text](const std::string& dir, const SceneInfo& s, std::string& err) {
                return tiled::LoadTiledSceneText(text, dir + "/" + s.file, Options(dir), err);
            });
        bool loaded = engine->LoadSceneNow("map");
        // The log is put into the failure message, so a map that does not load shows its reason.
        std::string lines;
        for (const auto& l : log::Captured()) lines += l.text + "\n";
        ASSERT_TRUE(loaded) << lines;
    }
    /// The linker, switched on or not.
    GameObject* LinkerObject() {
        for (GameObject* g : engine->AllObjects())
            if (g->name == "Linker") return g;
        // Null when the map produced no such object, which the caller asserts on.
        return nullptr;
    }
    std::unique_ptr<Engine> engine;
};

// One row of the property table: what to add to the linker and how to check the component built
// from it.
struct PropCase {
    const char* name;
    std::vector<json> props;  // on the linker (object 3)
    std::function<void(Engine&, TestLinks&, GameObject&)> check;
    // Runs after the properties have been added, so it sees the finished linker. Left null in rows
    // that need nothing more.
    std::function<void(json&)> change = nullptr;  // more to the map
};

TEST_F(MapInEngine, PropertiesOfEveryTypeFillTheirFields) {
    // Rows are independent: each gets a fresh map and a fresh engine. Targets are given by map
    // object id, where 1 is Post A, 2 is Post B and 3 is the linker itself.
    const std::vector<PropCase> cases = {
        {"int",
         {Prop("count", "int", 5)},
         [](Engine&, TestLinks& l, GameObject&) { EXPECT_EQ(l.count, 5); }},
        {"int into a float",
         {Prop("speed", "int", 3)},
         [](Engine&, TestLinks& l, GameObject&) { EXPECT_EQ(l.speed, 3); }},
        {"float",
         {Prop("speed", "float", 2.5)},
         [](Engine&, TestLinks& l, GameObject&) { EXPECT_EQ(l.speed, 2.5f); }},
        {"bool",
         {Prop("on", "bool", true)},
         [](Engine&, TestLinks& l, GameObject&) { EXPECT_TRUE(l.on); }},
        {"string",
         {Prop("label", "string", "hello")},
         [](Engine&, TestLinks& l, GameObject&) { EXPECT_EQ(l.label, "hello"); }},
        {"unset fields keep the template's",
         {},
         [](Engine&, TestLinks& l, GameObject&) {
             // No property was added in this row, so these values can come only from the linker's
             // template.
             EXPECT_EQ(l.count, 1);
             EXPECT_EQ(l.label, "from the template");
         }},
        {"Component.field",
         {Prop("TestLinks.count", "int", 7)},
         [](Engine&, TestLinks& l, GameObject&) { EXPECT_EQ(l.count, 7); }},
        {"enum by name",
         {Prop("mode", "string", "Chase")},
         [](Engine&, TestLinks& l, GameObject&) { EXPECT_EQ(l.mode, TestLinks::Mode::Chase); }},
        {"enum by number",
         {Prop("mode", "int", 1)},
         [](Engine&, TestLinks& l, GameObject&) { EXPECT_EQ(l.mode, TestLinks::Mode::Patrol); }},
        {"colour #AARRGGBB",
         {Prop("tint", "color", "#80ff0000")},
         [](Engine&, TestLinks& l, GameObject&) {
             // Alpha comes first in the text but last in Color: 80 is 128 of 255, about 0.5, and
             // ff is a full red.
             EXPECT_EQ(l.tint, (Color{1, 0, 0, 128 / 255.0f}));
         }},
        {"colour #RRGGBB",
         {Prop("tint", "color", "#00ff00")},
         [](Engine&, TestLinks& l, GameObject&) {
             // With six digits there is no alpha in the text, and the colour comes out opaque.
             EXPECT_EQ(l.tint, (Color{0, 1, 0, 1}));
         }},
        {"a vector as a text",
         {Prop("push", "string", "1.5, -2")},
         [](Engine&, TestLinks& l, GameObject&) {
             EXPECT_EQ(l.push, (Vec2{1.5f, -2}));
         }},
        {"a vector as a class",
         {{{"name", "push"},
           {"type", "class"},
           {"propertytype", "Vec2"},
           {"value", {{"x", 3}, {"y", 4}}}}},
         [](Engine&, TestLinks& l, GameObject&) {
             // A class property carries its members as a JSON object, matched here by the names x
             // and y.
             EXPECT_EQ(l.push, (Vec2{3, 4}));
         }},
        {"a layer mask as a text",
         {Prop("mask", "string", "Ground, Platform")},
         [](Engine&, TestLinks& l, GameObject&) { EXPECT_EQ(l.mask, (1u << 8) | (1u << 11)); }},
        {"a list of numbers",
         {Prop("weights", "string", "0.5, 1, 2")},
         [](Engine&, TestLinks& l, GameObject&) {
             EXPECT_EQ(l.weights, (std::vector<float>{0.5f, 1, 2}));
         }},
        {"a list from element properties",
         {Prop("weights[1]", "float", 2), Prop("weights[0]", "int", 1)},
         [](Engine&, TestLinks& l, GameObject&) {
             // The index in the name decides the place, not the order of the properties: [1] is
             // added first and still ends up second. The int 1 is converted to float on the way.
             EXPECT_EQ(l.weights, (std::vector<float>{1, 2}));
         }},
        {"a template by name",
         {Prop("spawn", "string", "spawned")},
         [](Engine&, TestLinks& l, GameObject&) {
             // An assertion inside a lambda ends just the lambda, which is enough to keep the next
             // line from using a null template.
             ASSERT_TRUE(l.spawn);
             EXPECT_EQ(l.spawn->name, "spawned");
         }},
        {"a file names its asset by its bare name",
         {Prop("spawn", "file", "../templates/spawned.json")},
         [](Engine&, TestLinks& l, GameObject&) { ASSERT_TRUE(l.spawn); }},
        {"an object property",
         {Prop("target", "object", 1)},
         [](Engine& e, TestLinks& l, GameObject&) { EXPECT_EQ(l.target.get(), e.Find("Post A")); }},
        {"object 0 is no object",
         {Prop("target", "object", 0)},
         [](Engine&, TestLinks& l, GameObject&) { EXPECT_FALSE(l.target); }},
        {"an object id in a text",
         {Prop("target", "string", "2")},
         [](Engine& e, TestLinks& l, GameObject&) { EXPECT_EQ(l.target.get(), e.Find("Post B")); }},
        {"an included object by name",
         {Prop("target", "string", "Main Camera")},
         [](Engine& e, TestLinks& l, GameObject&) {
             // The camera comes from the included rig, so it has no id in the map and can be
             // reached only by its name.
             EXPECT_EQ(l.target.get(), e.Find("Main Camera"));
         }},
        {"a list of references as a text of ids",
         {Prop("targets", "string", "2, 1")},
         [](Engine& e, TestLinks& l, GameObject&) {
             // The size is asserted first so that the indexing below stays in range. The order of
             // the text is kept: "2, 1" gives Post B, then Post A.
             ASSERT_EQ(l.targets.size(), 2u);
             EXPECT_EQ(l.targets[0].get(), e.Find("Post B"));
             EXPECT_EQ(l.targets[1].get(), e.Find("Post A"));
         }},
        {"a list of references as several properties",
         {Prop("targets[0]", "object", 1), Prop("targets[1]", "object", 2)},
         [](Engine& e, TestLinks& l, GameObject&) {
             ASSERT_EQ(l.targets.size(), 2u);
             EXPECT_EQ(l.targets[0].get(), e.Find("Post A"));
             EXPECT_EQ(l.targets[1].get(), e.Find("Post B"));
         }},
        {"a reference to a component of another object",
         {Prop("partner", "object", 4)},
         [](Engine& e, TestLinks& l, GameObject&) {
             // The property names an object, but the field holds that object's TestLinks
             // component, so the check goes through the component's owner.
             ASSERT_TRUE(l.partner);
             EXPECT_EQ(&l.partner->gameObject(), e.Find("Other"));
         },
         [](json& m) {
             // Copies the linker before pushing, because adding to the same array could move the
             // element that a reference points at. The copy needs an id and a name of its own: the
             // partner property refers to id 4, and the check looks for "Other".
             json other = Linker(m);
             other["id"] = 4;
             other["name"] = "Other";
             m["layers"][1]["objects"].push_back(other);
         }},
        {"the object's own tag, layer and active flag",
         {Prop("tag", "string", "Marked"), Prop("layer", "string", "Enemies"),
          Prop("active", "bool", false)},
         [](Engine&, TestLinks&, GameObject& o) {
             // These three names set the object itself, so they are checked on the GameObject and
             // not on the component.
             EXPECT_EQ(o.tag, "Marked");
             EXPECT_EQ(o.layer, *Layers::Index("Enemies"));
             EXPECT_FALSE(o.activeSelf());
         }},
    };
    for (const PropCase& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp clears the log once per test, while this loop loads one map per row, so errors of
        // an earlier row would otherwise count against this one.
        log::ClearCaptured();
        json map = BaseMap();
        for (const json& p : c.props) Linker(map)["properties"].push_back(p);
        if (c.change) c.change(map);
        Load(map);
        if (!engine) continue;
        // Only errors that mention TestLinks fail the row, because this table is about filling
        // that component's fields.
        for (const auto& l : log::Captured())
            if (l.level == log::Level::Error && l.text.find("TestLinks") != std::string::npos)
                ADD_FAILURE() << l.text;
        GameObject* linker = LinkerObject();
        ASSERT_TRUE(linker);
        TestLinks* links = linker->GetComponent<TestLinks>();
        ASSERT_TRUE(links);
        c.check(*engine, *links, *linker);
    }
}

TEST_F(MapInEngine, MapPropertiesSetTheRigAndPlainObjectsTakeTheirComponents) {
    json map = BaseMap();
    // A bare name finds its field among the rig's components, while the dotted form on the next
    // line says which component is meant. The third property, world, is read back from the scene's
    // properties.
    map["properties"].push_back(Prop("timer", "int", 77));
    map["properties"].push_back(Prop("LevelManager.alarmTimeLess", "int", 7));
    map["properties"].push_back(Prop("world", "int", 2));
    json& posts = map["layers"][1]["objects"];
    // Gives the first post two ways of getting a component: one listed by name with its default
    // values, and one that appears because a dotted property sets a field in it.
    posts[0]["properties"] =
        json::array({Prop("components", "string", "TestSpeed"), Prop("TestLinks.count", "int", 3)});
    Load(map);
    ASSERT_TRUE(engine);
    GameObject* lm = engine->Find("LevelManager");
    ASSERT_TRUE(lm && lm->GetComponent<LevelManager>());
    EXPECT_EQ(lm->GetComponent<LevelManager>()->timer, 77);
    EXPECT_EQ(lm->GetComponent<LevelManager>()->alarmTimeLess, 7);
    // The map's scene properties are merged with the rig's rather than replacing them.
    EXPECT_EQ(engine->sceneProperties()["world"], 2);
    EXPECT_EQ(engine->sceneProperties()["rig"], true) << "the rig's scene properties stay";
    GameObject* post = engine->Find("Post A");
    ASSERT_TRUE(post);
    EXPECT_TRUE(post->GetComponent<TestSpeed>());
    ASSERT_TRUE(post->GetComponent<TestLinks>());
    EXPECT_EQ(post->GetComponent<TestLinks>()->count, 3);
    // The camera's bounds default to the map's own rectangle.
    GameObject* bounds = engine->Find("Level Bounds");
    ASSERT_TRUE(bounds);
    // The position is the rectangle's centre, so it is half the map's size in each direction.
    EXPECT_EQ(bounds->transform().position(), (Vec3{3, 2, 0}));
}

}  // namespace
}  // namespace kelp::test
