// The fuzz target's entry over malformed maps: truncations, byte changes, values of the wrong
// kind in every place of a map, hostile sizes and nesting. The entry aborts when the loader
// crashes, throws, answers without a proper error line, or loads something that does not build.
#include <cstdint>
#include <fstream>
#include <sstream>

#include "tests/engine/data/data_test_support.h"

// The entry point that libFuzzer calls, declared here by hand so that the tests can call it as a
// plain function without the fuzzing engine. It must keep C linkage and this exact signature, or
// the call will not link to the target.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace kelp::test {
namespace {

// The length is passed next to the pointer, so a NUL inside the text does not end it early; one of
// the hostile cases relies on that.
int Feed(const std::string& text) {
    return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Gives an empty string when the file cannot be opened, so a caller has to check for that before
// trusting a loop over the text.
std::string ShippedLevel() {
    std::ifstream in(kTestLevel);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/// The test level with its tileset copied in: the fuzzer's way to reach tileset parsing.
json EmbeddedLevel() {
    json map = json::parse(ShippedLevel());
    std::ifstream in(kContent + "/levels/tiles.tsj");
    json ts = json::parse(in);
    // Taken out before the entry is overwritten: the number belongs to the map's reference to the
    // tileset, not to the tileset file.
    int first = map["tilesets"][0]["firstgid"];
    ts["firstgid"] = first;
    map["tilesets"][0] = ts;
    return map;
}

TEST(FuzzEntry, HostileText) {
    // Never closed, so this one tests how deep the parser itself can go.
    const std::string deep(100000, '[');
    std::string nested =
        "{\"type\":\"map\",\"orientation\":\"orthogonal\",\"width\":1,\"height\":1,\"tilewidth\":"
        "16,"
        "\"tileheight\":16,\"layers\":[],\"properties\":[{\"name\":\"x\",\"type\":\"class\","
        "\"value\":";
    // Unlike the brackets above, these 5000 objects are all closed, so the text is well-formed
    // JSON and the depth sits in a property value.
    for (int i = 0; i < 5000; ++i) nested += "{\"a\":";
    nested += "1";
    for (int i = 0; i < 5000; ++i) nested += "}";
    nested += "}]}";
    const std::string cases[] = {
        "",
        "{",
        "[",
        "null",
        "true",
        "\"map\"",
        "{}",
        "[]",
        deep,
        nested,
        std::string("{\"type\":\"map\"\0}", 15),
        "\xEF\xBB\xBF{}",
        R"({"type":"map","orientation":"orthogonal","width":100000,"height":100000,"tilewidth":16,"tileheight":16,"layers":[{"type":"tilelayer","name":"L","width":100000,"height":100000,"data":[]}]})",
        R"({"type":"map","orientation":"orthogonal","width":2,"height":2,"tilewidth":1e400,"tileheight":16,"layers":[]})",
        R"({"type":"map","orientation":"orthogonal","infinite":true,"width":0,"height":0,"tilewidth":16,"tileheight":16,"layers":[{"type":"tilelayer","name":"L","chunks":[{"x":-100000,"y":100000,"width":1024,"height":1024,"data":"AAAA"}]}]})",
        R"({"type":"map","orientation":"orthogonal","width":1,"height":1,"tilewidth":16,"tileheight":16,"tilesets":[{"firstgid":1,"source":"/dev/zero"}],"layers":[]})",
        R"({"type":"map","orientation":"orthogonal","width":1,"height":1,"tilewidth":16,"tileheight":16,"layers":[{"type":"objectgroup","name":"O","objects":[{"id":1,"type":"../../../../etc/passwd","x":0,"y":0}]}]})",
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(c.substr(0, 80));
        EXPECT_EQ(Feed(c), 0);
    }
}

TEST(FuzzEntry, EveryCutOfTheShippedLevel) {
    const std::string level = ShippedLevel();
    ASSERT_FALSE(level.empty());
    EXPECT_EQ(Feed(level), 0);
    // Cuts at 0, 97, 194 and so on, the first being the empty text.
    for (std::size_t n = 0; n < level.size(); n += 97) EXPECT_EQ(Feed(level.substr(0, n)), 0) << n;
}

TEST(FuzzEntry, ChangedBytes) {
    const std::string level = EmbeddedLevel().dump();
    const char replacements[] = "{}[]\",:-.0123456789eEtfnxaz \\";
    // A fixed seed repeats the same changes on each run, so the mutation number in a failure is
    // enough to find it again.
    uint32_t seed = 12345;
    auto next = [&seed] {
        // Unsigned arithmetic wraps by definition. The low bits of such a generator repeat
        // quickly, so the shift drops eight of them.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int i = 0; i < 400; ++i) {
        std::string m = level;
        // One to four bytes change: i = 0 changes one, i = 3 four, i = 4 one again. The size less
        // 1 keeps the literal's closing NUL out of the choice.
        for (int k = 0; k < 1 + i % 4; ++k)
            m[next() % m.size()] = replacements[next() % (sizeof(replacements) - 1)];
        EXPECT_EQ(Feed(m), 0) << "mutation " << i;
    }
}

/// Every value of the map in turn replaced by values of other kinds.
void Sweep(const json& map, std::size_t maxPlaces) {
    const json odd[] = {nullptr, -1, 4294967296.0, 1e300, "x", json::array(), json::object(), true};
    std::vector<json::json_pointer> places;
    // A std::function because the lambda calls itself by name.
    std::function<void(const json&, const json::json_pointer&)> walk =
        [&](const json& j, const json::json_pointer& at) {
            if (j.is_object()) {
                for (auto& [k, v] : j.items()) walk(v, at / k);
            } else if (j.is_array()) {
                for (std::size_t i = 0; i < j.size() && i < 3; ++i)
                    walk(j[i], at / i);  // a few cells do
            }
            // Containers are recorded too, after their children, and the root comes last with the
            // empty pointer, so the list is never empty.
            places.push_back(at);
        };
    walk(map, json::json_pointer());
    // At least 1, or the loop would never advance. The division rounds down, so the limit is
    // approximate: 500 places with a limit of 200 give step 2 and 250 places.
    std::size_t step = std::max<std::size_t>(1, places.size() / maxPlaces);
    for (std::size_t i = 0; i < places.size(); i += step)
        for (const json& v : odd) {
            // A fresh copy each time, so exactly one place is wrong per run.
            json m = map;
            m[places[i]] = v;
            SCOPED_TRACE(places[i].to_string() + " = " + v.dump());
            EXPECT_EQ(Feed(m.dump()), 0);
        }
}

TEST(FuzzEntry, ValuesOfTheWrongKindEverywhere) {
    Sweep(BaseMap(), 200);
    Sweep(EmbeddedLevel(), 60);
}

}  // namespace
}  // namespace kelp::test
