// The same level written the other ways Tiled writes maps (Base64 layers, infinite chunks,
// embedded tilesets, "class" for "type", groups) loads into the same level; and every shipped
// map re-saved by Tiled itself loads into the same level (skipped without Tiled).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "tests/engine/data/data_test_support.h"

namespace kelp::test {
namespace {

namespace fs = std::filesystem;

// Parses without exceptions: a file that is missing or malformed gives a discarded value, so the
// trouble shows up in whatever uses the result.
json ReadJson(const fs::path& p) {
    std::ifstream in(p);
    return json::parse(in, nullptr, false);
}

// Dumps the edited map back to text, so the loader parses it from scratch and sees nothing of the
// in-memory edits but their JSON. An empty result means the load failed, with the reason in
// `error`.
std::optional<json> LoadText(const json& map, const std::string& path, std::string& error) {
    return tiled::LoadTiledSceneText(map.dump(), path, Options(), error);
}

/// Where two loaded levels first differ, for a readable failure.
std::string FirstDifference(const json& a, const json& b) {
    // Both levels are const, so "properties" and "objects" must exist in each; a const lookup does
    // not create a missing key.
    if (a["properties"] != b["properties"]) return "the scene properties differ";
    const json& oa = a["objects"];
    const json& ob = b["objects"];
    // The shared length is compared before the counts, so an object lost in the middle is reported
    // at the place where the lists part and not merely as a different total.
    for (std::size_t i = 0; i < std::min(oa.size(), ob.size()); ++i)
        if (oa[i] != ob[i])
            return "object " + std::to_string(i) + " (" + oa[i].value("name", "?") + ") differs";
    // Reached only when the shorter list matches the start of the longer one.
    if (oa.size() != ob.size())
        return std::to_string(oa.size()) + " objects against " + std::to_string(ob.size());
    // Empty means equal; the tests compare against "" so that a failure prints the difference
    // itself.
    return "";
}

// Encodes the gids as Tiled stores them in a Base64 layer: four bytes each, lowest byte first,
// whatever the byte order of the host. The single gid 1 becomes the bytes 01 00 00 00 and so
// "AQAAAA==".
std::string Base64(const std::vector<uint32_t>& gids) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    for (uint32_t g : gids)
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((g >> (8 * k)) & 0xFF));
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Each byte goes through uint8_t because a plain char may be signed: 0x80 would otherwise
        // widen to a negative number and set all the bits above it.
        uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
        out += abc[n >> 18 & 63];
        out += abc[n >> 12 & 63];
        // A last group of one byte ends in two '=' and one of two bytes in a single '='; the
        // missing bytes count as zero in n.
        out += i + 1 < bytes.size() ? abc[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? abc[n & 63] : '=';
    }
    return out;
}

// Visits only the top level of the layer list, without going into groups, and hands each layer
// over by reference so that `fn` edits the map in place.
void ForTileLayers(json& map, const std::function<void(json&)>& fn) {
    for (json& l : map["layers"])
        if (l["type"] == "tilelayer") fn(l);
}

// One way of rewriting the shipped level. The name does more than label a failure: a name
// containing "group" selects the looser comparison at the end of the loop.
struct FormatCase {
    const char* name;
    std::function<void(json&)> change;
};

// Each case rewrites a copy of the shipped level, loads it under the same path as the original and
// compares the two results object by object.
TEST(MapFormats, EveryWayOfWritingTheLevelLoadsTheSameLevel) {
    const json shipped = ReadJson(kTestLevel);
    std::string error;
    std::optional<json> expected = LoadText(shipped, kTestLevel, error);
    ASSERT_TRUE(expected) << error;
    const FormatCase cases[] = {
        {"layers as Base64",
         [](json& m) {
             ForTileLayers(m, [](json& l) {
                 l["data"] = Base64(l["data"].get<std::vector<uint32_t>>());
                 l["encoding"] = "base64";
             });
         }},
        {"an infinite map in chunks of 16",
         [](json& m) {
             m["infinite"] = true;
             ForTileLayers(m, [](json& l) {
                 const int w = l["width"], h = l["height"];
                 std::vector<uint32_t> data = l["data"];
                 json chunks = json::array();
                 // Chunks are always 16 by 16, so those on the right and bottom edges can reach
                 // past the map. With a width of 40, the chunk at x 32 fills its columns 0 to 7
                 // and leaves 8 to 15 at gid 0, the empty cell.
                 for (int cy = 0; cy < h; cy += 16)
                     for (int cx = 0; cx < w; cx += 16) {
                         std::vector<uint32_t> c(256, 0);
                         for (int y = 0; y < 16; ++y)
                             for (int x = 0; x < 16; ++x)
                                 if (cx + x < w && cy + y < h)
                                     c[y * 16 + x] = data[(cy + y) * w + cx + x];
                         chunks.push_back(
                             {{"x", cx}, {"y", cy}, {"width", 16}, {"height", 16}, {"data", c}});
                     }
                 // The flat array has to go, so that the loader can get the tiles from the chunks
                 // alone.
                 l.erase("data");
                 l["chunks"] = chunks;
                 l["startx"] = 0;
                 l["starty"] = 0;
             });
         }},
        {"the tileset embedded",
         [](json& m) {
             json ts = ReadJson(kContent + "/levels/tiles.tsj");
             // The first gid belongs to the map and not to the tileset file, so it is carried over
             // before the reference is replaced.
             ts["firstgid"] = m["tilesets"][0]["firstgid"];
             m["tilesets"][0] = ts;
         }},
        {"Tiled 1.9's class in place of type",
         [](json& m) {
             for (json& l : m["layers"])
                 if (l["type"] == "objectgroup")
                     for (json& o : l["objects"]) {
                         o["class"] = o["type"];
                         // The old key is removed, not just copied, so the load can succeed only
                         // by reading "class".
                         o.erase("type");
                     }
         }},
        {"layers in a group with no offset",
         [](json& m) {
             // The group takes a copy of the layers here, before the next statement replaces the
             // map's own list.
             json group = {{"type", "group"}, {"id", 50},        {"name", ""},
                           {"opacity", 1},    {"visible", true}, {"layers", m["layers"]}};
             m["layers"] = json::array({group});
         }},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy each time keeps one case's changes out of the next.
        json map = shipped;
        c.change(map);
        std::optional<json> got = LoadText(map, kTestLevel, error);
        ASSERT_TRUE(got) << error;
        std::string diff = FirstDifference(*expected, *got);
        // A group adds its name to its layers' names ("Ground" -> "/Ground"): only names differ.
        if (std::string(c.name).find("group") != std::string::npos) {
            // These names carry no layer name, so the objects must match in full even inside a
            // group.
            for (const char* n :
                 {"Level Ground", "Level Platforms", "Kill Zone", "Shooter", "Level Bounds"})
                EXPECT_EQ(*FindObject(*expected, n), *FindObject(*got, n)) << n;
            EXPECT_TRUE(FindObject(*got, "Tiles /Ground"));
            continue;
        }
        EXPECT_EQ(diff, "");
    }
}

// Takes the "Planks" layer out of the level and puts it back inside a shifted group; the shift has
// to reach both the merged collider and the single tiles.
TEST(MapFormats, AGroupOffsetMovesItsTilesAndColliders) {
    json map = ReadJson(kTestLevel);
    json inner = json::array(), rest = json::array();
    for (json& l : map["layers"]) (l["name"] == "Planks" ? inner : rest).push_back(l);
    map["layers"] = rest;
    map["layers"].push_back({{"type", "group"},
                             {"id", 50},
                             {"name", "Up"},
                             {"offsety", -32},
                             {"offsetx", 8},
                             {"opacity", 1},
                             {"visible", true},
                             {"layers", inner}});
    std::string error;
    std::optional<json> got = LoadText(map, kTestLevel, error);
    ASSERT_TRUE(got) << error;
    const json* planks = FindObject(*got, "Level Platforms");
    ASSERT_TRUE(planks);
    // Tiled counts offsets in pixels with y down: 8 / 16 is 0.5 to the right, and -32 / 16 is two
    // tiles up, which is +2 in the level's y.
    EXPECT_EQ((*planks)["position"], json::array({0.5, 2.0})) << "half a tile right, two up";
    const json* tiles = FindObject(*got, "Tiles Up/Planks");
    ASSERT_TRUE(tiles);
    // Tiles come in reading order: the first is the plank in column 20 of row 6, at (20.5, 7.5).
    EXPECT_EQ((*tiles)["children"][0]["position"], json::array({21.0, 9.5}));
}

// What one set of gid flags should do to the slope. The corners form a set, so neither the
// starting point nor the winding of the outline matters.
struct FlipCase {
    const char* name;
    uint32_t flags;
    std::set<std::pair<float, float>> corners;  // of the slope's outline, y up
    float rotation;
    float scaleX;
};

// The shape and the picture are checked separately: the collider's points are already turned,
// while the tile gets a rotation and a mirrored x scale. A vertical flip appears as 180 degrees
// with scale -1, since mirroring x and then turning by half a circle negates only y. Positive
// angles turn anticlockwise.
TEST(MapFormats, FlippedAndTurnedTilesTurnTheirShapeAndPicture) {
    // One slope tile, rising to the right, placed as Tiled's flip and rotate buttons leave it.
    const FlipCase cases[] = {
        {"as drawn", 0, {{0, 0}, {1, 0}, {1, 1}}, 0, 1},
        {"flipped horizontally", tiled::kFlipHorizontal, {{0, 0}, {1, 0}, {0, 1}}, 0, -1},
        {"flipped vertically", tiled::kFlipVertical, {{0, 1}, {1, 1}, {1, 0}}, 180, -1},
        // The solid corner goes from the bottom right to the bottom left, or to the top right.
        {"turned a quarter clockwise",
         tiled::kFlipDiagonal | tiled::kFlipHorizontal,
         {{0, 0}, {0, 1}, {1, 0}},
         -90,
         1},
        {"turned a quarter anticlockwise",
         tiled::kFlipDiagonal | tiled::kFlipVertical,
         {{0, 1}, {1, 1}, {1, 0}},
         90,
         1},
    };
    for (const FlipCase& c : cases) {
        SCOPED_TRACE(c.name);
        json map = BaseMap();
        // With a single cell the tile spans 0 to 1 on both axes, so the collider's points can be
        // read directly as corners. The pixel corner (16, 0), at the top right, becomes (1, 1).
        map["width"] = 1;
        map["height"] = 1;
        json& tiles = map["tilesets"][0]["tiles"];
        tiles.push_back(
            {{"id", 2},
             {"properties", json::array({Prop("sprite", "string", "slope")})},
             {"objectgroup",
              {{"type", "objectgroup"},
               {"objects",
                json::array(
                    {{{"id", 1},
                      {"x", 0},
                      {"y", 0},
                      {"polygon",
                       json::parse(R"([{"x":0,"y":16},{"x":16,"y":0},{"x":16,"y":16}])")}}})}}}});
        json& ground = map["layers"][0];
        ground["width"] = 1;
        ground["height"] = 1;
        // Local tile 2 has gid 3, as this tileset's gids start at 1. The flip flags share the
        // number with the gid, in its highest bits, hence the unsigned literal.
        ground["data"] = json::array({3u | c.flags});
        map["layers"][1]["objects"] = json::array();
        std::string error;
        std::optional<json> got =
            tiled::LoadTiledSceneText(map.dump(), "flips.tmj", Options(kFixtures), error);
        ASSERT_TRUE(got) << error;
        const json* solid = FindObject(*got, "Level Ground");
        ASSERT_TRUE(solid);
        // Must hold before the first component is read below: one tile gives one collider.
        ASSERT_EQ((*solid)["components"].size(), 1u);
        std::set<std::pair<float, float>> corners;
        for (const json& p : (*solid)["components"][0]["fields"]["points"])
            corners.insert(std::make_pair(p[0].get<float>(), p[1].get<float>()));
        EXPECT_EQ(corners, c.corners);
        const json& tile = (*FindObject(*got, "Tiles Ground"))["children"][0];
        EXPECT_NEAR(tile.value("rotation", 0.0), c.rotation, 1e-4);
        // A tile without a "scale" entry counts as unscaled, just as a missing "rotation" above
        // counts as 0.
        const float scaleX = tile.contains("scale") ? tile["scale"][0].get<float>() : 1.0f;
        EXPECT_EQ(scaleX, c.scaleX);
    }
}

TEST(MapFormats, TilesWithoutASpriteAreNamedAfterTheirPicture) {
    json map = BaseMap();
    // An image tileset: "<picture>-<id>"; an image collection: the tile's own picture.
    json collection = {{"firstgid", 10},
                       {"name", "pictures"},
                       {"tilewidth", 16},
                       {"tileheight", 16},
                       {"tilecount", 1},
                       {"columns", 0},
                       {"tiles", json::array({{{"id", 0},
                                               {"image", "art/big-rock.png"},
                                               {"imagewidth", 32},
                                               {"imageheight", 16}}})}};
    map["tilesets"].push_back(collection);
    // Gid 10 is the collection's only tile, and index 0 is the top left cell.
    map["layers"][0]["data"][0] = 10;
    std::string error;
    std::optional<json> got =
        tiled::LoadTiledSceneText(map.dump(), "names.tmj", Options(kFixtures), error);
    ASSERT_TRUE(got) << error;
    // Keyed by name so that the checks do not depend on the order of the children.
    std::map<std::string, json> byName;
    for (const json& t : (*FindObject(*got, "Tiles Ground"))["children"]) byName[t["name"]] = t;
    EXPECT_EQ((*FieldsOf(byName["Tile 2,1"], "SpriteRenderer"))["sprite"], "fixture-1");
    EXPECT_EQ((*FieldsOf(byName["Tile 0,3"], "SpriteRenderer"))["sprite"], "tile-dirt");
    EXPECT_EQ((*FieldsOf(byName["Tile 0,0"], "SpriteRenderer"))["sprite"], "big-rock");
    // A picture wider than a cell stands on the cell's bottom-left corner, as Tiled draws it.
    EXPECT_EQ(byName["Tile 0,0"]["position"], json::array({1.0, 3.5}));
}

// --- through Tiled itself ------------------------------------------------------------------

bool HaveTiled() {
    return std::system("command -v tiled > /dev/null 2>&1") == 0;
}

// Runs Tiled's command line export, where `what` is "map" or "tileset" and `extra` goes in front
// of the export option. Qt's offscreen platform lets it run without a display, and the quotes keep
// paths with spaces whole.
bool Tiled(const std::string& what, const fs::path& in, const fs::path& out,
           const std::string& extra = "") {
    std::string cmd = "QT_QPA_PLATFORM=offscreen tiled " + extra + " --export-" + what + " json '" +
                      in.string() + "' '" + out.string() + "' > /dev/null 2>&1";
    // A zero exit status is not enough; the output file must be there too.
    return std::system(cmd.c_str()) == 0 && fs::exists(out);
}

/// Points a re-saved map at the re-saved tilesets beside it (Tiled writes the path back to
/// the originals, relative to the new place).
void UseTilesetsBeside(const fs::path& map) {
    json m = ReadJson(map);
    // Embedded tilesets have no "source" and stay as they are. A tileset with no copy beside the
    // map keeps the path Tiled wrote.
    for (json& t : m["tilesets"])
        if (t.contains("source")) {
            fs::path name = fs::path(t["source"].get<std::string>()).filename();
            if (fs::exists(map.parent_path() / name)) t["source"] = name.string();
        }
    // The temporary stream closes at the end of this statement, so the file is complete before
    // anyone loads it.
    std::ofstream(map) << m.dump(1);
}

// Finds every shipped map and gives each test a scratch directory path, which the tests create
// themselves and TearDown removes.
class TiledRoundTrip : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping leaves SetUp at once and the test body does not run; `tmp` is still empty then,
        // so TearDown removes nothing.
        if (!HaveTiled()) GTEST_SKIP() << "the Tiled editor is not installed";
        // The process id keeps test processes running at the same time out of each other's files.
        tmp = fs::temp_directory_path() / ("kelp-tiled-" + std::to_string(::getpid()));
        for (const auto& e : fs::recursive_directory_iterator(kContent))
            if (e.path().extension() == ".tmj") maps.push_back(e.path());
        // Without this, an empty list would let both tests pass without comparing anything.
        ASSERT_FALSE(maps.empty());
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing during teardown.
        if (!tmp.empty()) fs::remove_all(tmp, ec);
    }
    /// Loads `original` and its copy re-saved by Tiled into `dir`, and compares them.
    void Compare(const fs::path& original, const fs::path& resaved) {
        std::string e1, e2;
        std::optional<json> a = LoadMap(original.string(), e1);
        std::optional<json> b = LoadMap(resaved.string(), e2);
        ASSERT_TRUE(a) << e1;
        ASSERT_TRUE(b) << e2;
        EXPECT_EQ(FirstDifference(*a, *b), "");
    }
    fs::path tmp;
    std::vector<fs::path> maps;
};

TEST_F(TiledRoundTrip, EveryShippedMapLoadsTheSameAfterTiledSavesIt) {
    for (const fs::path& map : maps) {
        SCOPED_TRACE(map.string());
        // Mirrors the content tree, so maps or tilesets with the same file name in different
        // directories do not overwrite each other.
        fs::path dir = tmp / fs::relative(map.parent_path(), kContent);
        fs::create_directories(dir);
        // The map's tilesets re-saved by Tiled as well, with the pictures they show.
        for (const auto& e : fs::directory_iterator(map.parent_path())) {
            if (e.path().extension() == ".tsj") {
                ASSERT_TRUE(Tiled("tileset", e.path(), dir / e.path().filename()));
            } else if (e.path().extension() == ".png") {
                // Several maps can share a directory, which is then copied again for each; without
                // the overwrite option the second copy would fail.
                fs::copy_file(e.path(), dir / e.path().filename(),
                              fs::copy_options::overwrite_existing);
            }
        }
        fs::path out = dir / map.filename();
        ASSERT_TRUE(Tiled("map", map, out));
        // Has to come after the tilesets are exported, because it redirects only to files that
        // already exist beside the map.
        UseTilesetsBeside(out);
        Compare(map, out);
    }
}

TEST_F(TiledRoundTrip, TilesetsEmbeddedByTiledLoadTheSame) {
    for (const fs::path& map : maps) {
        SCOPED_TRACE(map.string());
        fs::create_directories(tmp);
        // All the maps go into one directory here; each is compared before the next is written, so
        // a repeated file name does no harm.
        fs::path out = tmp / ("embedded-" + map.filename().string());
        ASSERT_TRUE(Tiled("map", map, out, "--embed-tilesets"));
        const json saved = ReadJson(out);  // kept alive for the loop
        // Shows that Tiled really embedded the tilesets; otherwise the comparison would only
        // repeat the case of external ones.
        for (const json& t : saved["tilesets"]) {
            EXPECT_FALSE(t.contains("source"));
        }
        Compare(map, out);
    }
}

}  // namespace
}  // namespace kelp::test
