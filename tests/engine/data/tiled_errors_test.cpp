// Maps that must not load: each gives one error line that starts with the file and names the
// layer, object and property at fault; a failed load leaves the running scene as it was.
#include <functional>

#include "tests/engine/data/data_test_support.h"

namespace kelp::test {
namespace {

// Most tests here pass the map as text, with this path as its name. It starts the expected error
// lines, and a tileset's relative "source" is resolved against its folder.
const std::string kPath = kFixtures + "/maps/broken.tmj";

// The tile layer, 6 wide and 4 high, as a reference so that edits reach the map. Cells run row by
// row: index 7 is column 7 % 6 = 1, row 7 / 6 = 1, the "cell 1, 1" of the error. Removing one cell
// leaves 23 of 24.
json& Ground(json& m) {
    return m["layers"][0];
}
// The object layer. Its list positions are not ids: position 1 holds the object with id 2, which
// several cases below rename.
json& Things(json& m) {
    return m["layers"][1];
}
// Entries are reached by list position; the tile number that errors report is the separate "id"
// inside each one.
json& Tiles(json& m) {
    return m["tilesets"][0]["tiles"];
}
// Also works where "properties" is missing: indexing creates a null and push_back turns a null
// into a list.
void AddProp(json& where, json p) {
    where["properties"].push_back(std::move(p));
}
// Puts a property on the linker, object 3 of the layer "Things", which is why so many expected
// errors name that object.
void LinkerProp(json& m, json p) {
    if (!Linker(m).contains("properties")) Linker(m)["properties"] = json::array();
    AddProp(Linker(m), std::move(p));
}

// One way to break the map: change edits a fresh copy of BaseMap in place, and says holds the
// pieces its error must contain.
struct BrokenCase {
    const char* name;
    std::function<void(json&)> change;
    std::vector<std::string> says;  // all in the error, in any order
};

// Each case makes one edit and checks where the error points as well as what it says. A new case
// needs a row in the table and nothing else, as long as the edit leaves the rest of the map
// loadable.
TEST(BrokenMaps, EachGivesOneClearError) {
    log::SetConsole(false);
    const std::vector<BrokenCase> cases = {
        // The map itself.
        {"staggered maps",
         [](json& m) { m["orientation"] = "staggered"; },
         {"only orthogonal maps", "\"staggered\""}},
        {"no width", [](json& m) { m.erase("width"); }, {"\"width\" is missing"}},
        {"a width that is not a number",
         [](json& m) { m["width"] = "six"; },
         {"\"width\" must be an integer"}},
        {"an absurd size",
         [](json& m) { m["width"] = 1e12; },
         {"\"width\" must be from 1 to 100000"}},
        {"no layers", [](json& m) { m.erase("layers"); }, {"\"layers\" must be a list"}},
        {"a tileset file",
         [](json& m) { m["type"] = "tileset"; },
         {"is a Tiled tileset, not a map"}},
        {"too many tiles",
         [](json& m) {
             // Both sides stay within the 100000 allowed for a width, and the data has exactly 400
             // x 400 = 160000 cells, so the total number of tiles is the one thing left to refuse.
             m["width"] = 400;
             m["height"] = 400;
             m["layers"][0] = {{"type", "tilelayer"},
                               {"name", "Huge"},
                               {"width", 400},
                               {"height", 400},
                               {"data", std::vector<int>(160000, 1)}};
         },
         {"layer \"Huge\"", "the map places more than 100000 tiles"}},
        {"an image layer",
         [](json& m) {
             m["layers"].push_back({{"type", "imagelayer"}, {"name", "Sky"}});
         },
         {"layer \"Sky\"", "image layers are not supported"}},
        {"an unknown layer type",
         [](json& m) { Things(m)["type"] = "grid"; },
         {"layer \"Things\"", "unknown layer type \"grid\""}},
        // Tile layers.
        {"too little data",
         [](json& m) { Ground(m)["data"].erase(0); },
         {"layer \"Ground\"", "23 cells of data for 6 x 4"}},
        {"a tile of no tileset",
         [](json& m) { Ground(m)["data"][7] = 99; },
         {"layer \"Ground\"", "cell 1, 1", "tile number 99 is in no tileset"}},
        {"compressed data",
         [](json& m) {
             // The encoding is one the reader knows, so the refusal has to come from the
             // compression, whose name the error repeats.
             Ground(m)["data"] = "eJxjYGBgAAAABAAB";
             Ground(m)["encoding"] = "base64";
             Ground(m)["compression"] = "zlib";
         },
         {"layer \"Ground\"", "compressed tile data (zlib) is not supported"}},
        {"damaged base64",
         [](json& m) {
             // Four characters are a proper Base64 length; the asterisk, which is not in the
             // alphabet, is the damage.
             Ground(m)["data"] = "AAA*";
             Ground(m)["encoding"] = "base64";
         },
         {"layer \"Ground\"", "Base64 data is damaged"}},
        {"an unknown tile layer property",
         [](json& m) { Ground(m)["properties"] = json::array({Prop("speed", "int", 1)}); },
         {"layer \"Ground\": property \"speed\"", "is not a property of tile layers"}},
        {"a sorting layer that does not exist",
         [](json& m) {
             // The error lists the sorting layers that exist, so this text has to change along
             // with them.
             Ground(m)["properties"] = json::array({Prop("sortingLayer", "string", "Sky")});
         },
         {"layer \"Ground\": property \"sortingLayer\"",
          "\"Sky\" is not a sorting layer (Background, Default, Foreground)"}},
        {"a sorting order that is text",
         [](json& m) {
             Ground(m)["properties"] = json::array({Prop("sortingOrder", "string", "front")});
         },
         {"layer \"Ground\": property \"sortingOrder\"", "must be an int"}},
        // Tilesets.
        {"an unknown tile property",
         [](json& m) { AddProp(Tiles(m)[0], Prop("slippery", "bool", true)); },
         {"tileset \"fixture\": tile 0: property \"slippery\"", "is not a tile property"}},
        {"solid as text",
         [](json& m) { Tiles(m)[1]["properties"][0] = Prop("oneWay", "string", "yes"); },
         {"tileset \"fixture\": tile 1: property \"oneWay\"", "must be a bool"}},
        {"both solid and one-way",
         [](json& m) { AddProp(Tiles(m)[1], Prop("solid", "bool", true)); },
         {"tileset \"fixture\": tile 1", "both solid and oneWay"}},
        {"two collision shapes",
         [](json& m) {
             // The same rectangle twice: the number of shapes is what gets refused, not their
             // form.
             json rect = {{"id", 1}, {"x", 0}, {"y", 0}, {"width", 8}, {"height", 8}};
             Tiles(m)[0]["objectgroup"] = {{"type", "objectgroup"},
                                           {"objects", json::array({rect, rect})}};
         },
         {"tileset \"fixture\": tile 0", "2 collision shapes"}},
        {"a collision shape outside its tile",
         [](json& m) {
             // Polygon points count from the object's own x and y, both 0 here, so the corner at x
             // = 40 is 40 pixels from the tile's left edge and lies past its right one.
             json poly = {
                 {"id", 1},
                 {"x", 0},
                 {"y", 0},
                 {"polygon", json::parse(R"([{"x":0,"y":0},{"x":40,"y":0},{"x":0,"y":16}])")}};
             Tiles(m)[0]["objectgroup"] = {{"type", "objectgroup"},
                                           {"objects", json::array({poly})}};
         },
         {"tileset \"fixture\": tile 0", "reaches outside the tile"}},
        {"a tile beyond the tileset",
         [](json& m) { Tiles(m)[0]["id"] = 40; },
         {"tileset \"fixture\": tile 40", "beyond the tileset's 4 tiles"}},
        {"a tile animation",
         [](json& m) {
             // The braces nest as list, frame, then key and value: this is one frame with two
             // keys.
             Tiles(m)[0]["animation"] = json::array({{{"tileid", 1}, {"duration", 100}}});
         },
         {"tileset \"fixture\": tile 0", "tile animations are not supported"}},
        {"a missing tileset file",
         [](json& m) {
             // The source is relative to the map, so the path in the error must lead into the
             // map's folder, not the working directory.
             m["tilesets"] = json::array({{{"firstgid", 1}, {"source", "missing.tsj"}}});
         },
         {"tileset \"missing.tsj\"", "cannot read", "fixtures/maps/missing.tsj"}},
        {"tilesets sharing numbers",
         [](json& m) {
             // A copy, not a reference, because push_back may move the list's elements. Starting
             // at 3 and holding four tiles, it claims numbers 3 to 6 and runs into those of the
             // first tileset.
             json second = m["tilesets"][0];
             second["name"] = "again";
             second["firstgid"] = 3;
             m["tilesets"].push_back(second);
         },
         {"tilesets \"fixture\" and \"again\" share tile numbers"}},
        // Objects.
        {"an unknown template",
         [](json& m) { Linker(m)["type"] = "nothing-here"; },
         {"layer \"Things\": object 3", "no template named \"nothing-here\""}},
        {"a template property naming another template than the class",
         [](json& m) { LinkerProp(m, Prop("template", "string", "spawned")); },
         {"object 3: property \"template\"",
          "names template \"spawned\" but the object's class is \"linker\""}},
        {"an unknown field",
         [](json& m) { LinkerProp(m, Prop("speeed", "float", 1)); },
         {"layer \"Things\": object 3: property \"speeed\"",
          "no component of template \"linker\" has a field \"speeed\""}},
        {"an unknown component",
         [](json& m) { LinkerProp(m, Prop("Nope.speed", "float", 1)); },
         {"object 3: property \"Nope.speed\"", "\"Nope\" is not a component type"}},
        {"an unknown field of a named component",
         [](json& m) { LinkerProp(m, Prop("TestLinks.sped", "float", 1)); },
         {"object 3: property \"TestLinks.sped\"", "TestLinks has no field \"sped\""}},
        {"a field two components have",
         [](json& m) {
             // This template has both TestLinks and TestSpeed, and each has a speed, so the plain
             // name cannot be settled. The reader must refuse it rather than pick one.
             Linker(m)["type"] = "two-speeds";
             LinkerProp(m, Prop("speed", "float", 1));
         },
         {"object 3: property \"speed\"", "both TestLinks and TestSpeed have a field \"speed\""}},
        {"a bool into an int",
         [](json& m) { LinkerProp(m, Prop("count", "bool", true)); },
         {"object 3: property \"count\"", "TestLinks.count: expected an integer"}},
        {"a text into a bool",
         [](json& m) { LinkerProp(m, Prop("on", "string", "yes")); },
         {"object 3: property \"on\"", "TestLinks.on: expected true or false"}},
        {"a number out of range",
         [](json& m) { LinkerProp(m, Prop("count", "int", 1e11)); },
         {"object 3: property \"count\"", "expected an integer from"}},
        {"an enum name that does not exist",
         [](json& m) { LinkerProp(m, Prop("mode", "string", "Sleep")); },
         {"object 3: property \"mode\"", "expected one of Idle Patrol Chase"}},
        {"an unknown layer in a mask",
         [](json& m) { LinkerProp(m, Prop("mask", "string", "Ground, Lava")); },
         {"object 3: property \"mask\"", "TestLinks.mask: unknown layer \"Lava\""}},
        {"a template field naming no template",
         [](json& m) { LinkerProp(m, Prop("spawn", "string", "ghost")); },
         {"object 3: property \"spawn\"", "no template named \"ghost\""}},
        {"a reference to a missing object",
         [](json& m) { LinkerProp(m, Prop("target", "object", 99)); },
         {"layer \"Things\": object 3: property \"target\"",
          "refers to object 99, which is not in the map"}},
        {"a missing id in a list of ids",
         [](json& m) { LinkerProp(m, Prop("targets", "string", "1, 42")); },
         {"object 3: property \"targets\"", "refers to object 42"}},
        {"a name that leads nowhere",
         [](json& m) { LinkerProp(m, Prop("target", "string", "Nobody")); },
         {"object 3: property \"target\"", "no object is named \"Nobody\""}},
        {"a reference into a field that is not one",
         [](json& m) { LinkerProp(m, Prop("count", "object", 1)); },
         {"object 3: property \"count\"",
          "is an object reference, but TestLinks.count does not refer to objects"}},
        {"a number into a reference",
         [](json& m) { LinkerProp(m, Prop("target", "int", 1)); },
         {"object 3: property \"target\"", "TestLinks.target refers to objects"}},
        {"a gap in element properties",
         [](json& m) {
             // Elements 0 and 2 without 1. The expected text stops at "targets[" so that the error
             // may name either of the two properties, but it must say that element 1 is missing.
             LinkerProp(m, Prop("targets[0]", "object", 1));
             LinkerProp(m, Prop("targets[2]", "object", 2));
         },
         {"object 3: property \"targets[", "TestLinks.targets[1] is missing"}},
        {"a reference to an object whose name is not its own",
         [](json& m) {
             // Object references end up as names in the scene, so a unique id does not help once
             // two objects share a name. Object 2 takes the name of another post here, and the
             // reference to it becomes ambiguous.
             Things(m)["objects"][1]["name"] = "Post A";
             LinkerProp(m, Prop("target", "object", 2));
         },
         {"object 3: property \"target\"",
          "refers to object 2 (\"Post A\"), but 2 objects have that name"}},
        {"a reference to an object named like a tile",
         [](json& m) {
             // The same clash with an object that is not in the object layer: the reader's own
             // name for a tile counts as taken too.
             Things(m)["objects"][1]["name"] = "Tile 0,3";
             LinkerProp(m, Prop("target", "object", 2));
         },
         {"object 3: property \"target\"", "(\"Tile 0,3\"), but 2 objects have that name"}},
        {"an object id used twice",
         [](json& m) { Things(m)["objects"][1]["id"] = 1; },
         {"layer \"Things\": object 1", "used twice"}},
        {"a Tiled template object",
         [](json& m) { Linker(m)["template"] = "crate.tx"; },
         {"object 3", "Tiled object templates are not supported"}},
        {"a property given twice",
         [](json& m) {
             // The values differ, so taking the first or the last would silently drop one; the
             // second must be an error instead.
             LinkerProp(m, Prop("count", "int", 1));
             LinkerProp(m, Prop("count", "int", 2));
         },
         {"object 3: property \"count\"", "is given twice"}},
        {"an unknown property type",
         [](json& m) { LinkerProp(m, Prop("count", "vector", 1)); },
         {"object 3: property \"count\"", "unknown property type \"vector\""}},
        {"a colour that is not one",
         [](json& m) { LinkerProp(m, Prop("tint", "color", "red")); },
         {"object 3: property \"tint\"", "#AARRGGBB or #RRGGBB, got \"red\""}},
        {"a value of another type than declared",
         [](json& m) { LinkerProp(m, Prop("count", "int", "5")); },
         {"object 3: property \"count\"", "is of type int but holds a text"}},
        {"a layer that does not exist",
         [](json& m) { LinkerProp(m, Prop("layer", "string", "Lava")); },
         {"object 3: property \"layer\"", "must name an object layer"}},
        {"a name kept for the level",
         [](json& m) { Linker(m)["name"] = "Level Bounds"; },
         {"object 3", "is kept for the level's own objects"}},
        {"an object layer property it does not take",
         [](json& m) { Things(m)["properties"] = json::array({Prop("collision", "bool", false)}); },
         {"layer \"Things\": property \"collision\"", "is not a property of object layers"}},
        // Map properties.
        {"an unknown map property",
         [](json& m) { AddProp(m, Prop("speeed", "int", 1)); },
         {"map property \"speeed\"", "is not a level value"}},
        {"a level value of the wrong type",
         [](json& m) { AddProp(m, Prop("timer", "string", "soon")); },
         {"map property \"timer\"", "LevelManager.timer: expected an integer, got a text"}},
        {"a Component.field for a component the rig lacks",
         [](json& m) { AddProp(m, Prop("SoundManager.musicsGameVolume", "float", 1)); },
         {"map property \"SoundManager.musicsGameVolume\"",
          "no object of the included scenes has a SoundManager"}},
        {"a world number of the wrong type",
         [](json& m) { AddProp(m, Prop("world", "string", "one")); },
         {"map property \"world\"", "must be an int from 1"}},
        {"a missing included scene",
         [](json& m) { m["properties"][0]["value"] = "no-such-rig"; },
         {"map property \"include\"", "scene \"no-such-rig\""}},
        {"camera bounds on a point",
         [](json& m) { AddProp(m, Prop("cameraBounds", "object", 1)); },
         {"map property \"cameraBounds\"", "object 1 must be an unrotated rectangle"}},
        {"camera bounds on no object",
         [](json& m) { AddProp(m, Prop("cameraBounds", "object", 77)); },
         {"map property \"cameraBounds\"", "refers to object 77"}},
    };
    // The trace carries the case name, which tells the failures of this long table apart.
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so no edit carries over into the next.
        json map = BaseMap();
        c.change(map);
        std::string error;
        std::optional<json> scene = LoadMapText(map, error, kPath);
        // An assertion, so a map that loads by mistake ends the whole test here and the cases
        // after it do not run.
        ASSERT_FALSE(scene);
        // Searching backwards from position 0 can match at the start alone, so this means "begins
        // with".
        EXPECT_EQ(error.rfind(kPath + ": ", 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
        // The pieces are looked for one by one, which leaves the wording between them free to
        // change.
        for (const std::string& part : c.says)
            EXPECT_NE(error.find(part), std::string::npos) << error;
    }
}

TEST(BrokenMaps, TheBaseMapItselfLoads) {
    // Every case above breaks exactly one thing of this map.
    std::string error;
    // When this fails, start here: the cases above prove little if the map they start from is
    // broken by itself.
    EXPECT_TRUE(LoadMapText(BaseMap(), error, kPath)) << error;
    // A load that succeeds must leave the error text empty, not just return a scene.
    EXPECT_EQ(error, "");
}

TEST(BrokenMaps, TextThatIsNotAMap) {
    // From no text at all, through JSON of the wrong kind, to an object that claims to be a map
    // but has none of its parts. The last one starts with a UTF-16 byte order mark, which is not
    // valid UTF-8.
    const char* texts[] = {"", "{", "[]", "null", "42", "{\"type\": \"map\"}", "\xff\xfe{}"};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        std::string error;
        EXPECT_FALSE(tiled::LoadTiledSceneText(t, kPath, Options(kFixtures), error));
        // Even text that does not parse must give an error that begins with the file.
        EXPECT_EQ(error.rfind(kPath + ": ", 0), 0u) << error;
    }
}

TEST(BrokenMaps, AMissingFileIsNamed) {
    std::string error;
    // Goes through the loader that opens the file itself, unlike the cases above, which hand over
    // text.
    EXPECT_FALSE(LoadMap(kFixtures + "/maps/nowhere.tmj", error, kFixtures));
    EXPECT_NE(error.find("cannot read the map " + kFixtures + "/maps/nowhere.tmj"),
              std::string::npos)
        << error;
}

/// A running scene, then a broken map asked for: at once and in the background.
class BrokenMapInEngine : public ::testing::Test {
  protected:
    // Order matters: the captured log is emptied first so that old errors cannot satisfy
    // ExpectUnchanged, the component types are registered before a scene uses them, and the
    // snapshot is taken last, once the good scene runs. A failed assertion here keeps the test
    // body from running.
    void SetUp() override {
        log::SetConsole(false);
        log::ClearCaptured();
        RegisterTestTypes();
        engine = std::make_unique<Engine>(kFixtures);
        engine->scenes().Add("good", "maps/good.tmj");
        engine->scenes().Add("bad", "maps/bad.tmj");
        json bad = BaseMap();
        // The sole difference between the two maps: a text in the linker's int field.
        LinkerProp(bad, Prop("count", "string", "many"));
        // The keys are bare file names, while the scenes above are added with the folder "maps/"
        // in front.
        std::map<std::string, std::string> maps{{"good.tmj", BaseMap().dump()},
                                                {"bad.tmj", bad.dump()}};
        // Replaces reading from disk for maps. The texts are captured by value because the engine
        // keeps the reader after SetUp has returned.
        engine->SetSceneReader(
            ".tmj", [maps](const std::string& dir, const SceneInfo& s, std::string& err) {
                // Five characters make up "maps/", so "maps/bad.tmj" becomes "bad.tmj". A scene
                // file outside that folder would not match a key, and at() would throw.
                return tiled::LoadTiledSceneText(maps.at(s.file.substr(5)), dir + "/" + s.file,
                                                 Options(dir), err);
            });
        ASSERT_TRUE(engine->LoadSceneNow("good"));
        // Written after the good scene has loaded, so that a failed load which resets stored
        // values would be noticed.
        LocalStore(*engine).SetInt("Coins", 12);
        // Addresses, kept for comparison: the engine owns the objects, and these pointers are not
        // followed after a load.
        before = engine->AllObjects();
        linker = engine->Find("Linker");
        ASSERT_TRUE(linker);
    }
    // Compares pointers rather than contents: the very same objects must still be there in the
    // same order, so a scene that was torn down and rebuilt alike does not pass.
    void ExpectUnchanged() {
        EXPECT_EQ(engine->currentScene().name, "good");
        EXPECT_EQ(engine->AllObjects(), before);
        EXPECT_EQ(engine->Find("Linker"), linker);
        EXPECT_EQ(LocalStore(*engine).GetInt("Coins"), 12);
        // Other lines may be logged as well; one error with the full path down to the property is
        // enough.
        bool named = false;
        for (const auto& l : log::Captured())
            if (l.level == log::Level::Error &&
                l.text.find("maps/bad.tmj: layer \"Things\": object 3: property \"count\"") !=
                    std::string::npos)
                named = true;
        EXPECT_TRUE(named) << "the log names file, layer, object and property";
    }
    std::unique_ptr<Engine> engine;
    std::vector<GameObject*> before;
    GameObject* linker = nullptr;
};

// The failure is known as soon as the call returns, so the scene is checked without running a
// frame in between.
TEST_F(BrokenMapInEngine, LoadingAtOnceKeepsTheScene) {
    EXPECT_FALSE(engine->LoadSceneNow("bad"));
    ExpectUnchanged();
}

TEST_F(BrokenMapInEngine, LoadingInTheBackgroundKeepsTheScene) {
    AsyncOperation op = engine->LoadSceneAsync("bad");
    // Frames drive the background load. The limit of five turns a load that never finishes into a
    // failed assertion instead of a hang.
    for (int i = 0; i < 5 && !op.done(); ++i) engine->Frame();
    ASSERT_TRUE(op.done());
    // The operation carries the error itself, so a caller can learn the reason without reading the
    // log.
    EXPECT_NE(op.error().find("object 3: property \"count\""), std::string::npos) << op.error();
    // One more frame after the operation is done, so a scene change put off until the next frame
    // would still be caught.
    engine->Frame();
    ExpectUnchanged();
}

}  // namespace
}  // namespace kelp::test
