#pragma once
// Tiled levels in tests: the game's registry and content, a fixture content folder with a
// small rig and templates, a component with a field of every kind, and helpers to load maps.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/type_registry.h"
#include "engine/data/tiled_scene.h"
#include "engine/store/key_value_store.h"
#include "game/game_level_bindings.h"
#include "game/game_types.h"

namespace kelp::test {

using json = nlohmann::json;

inline const std::string kContent = KELP_CONTENT_DIR;
inline const std::string kFixtures = std::string(KELP_TEST_DIR) + "/fixtures";
inline const std::string kTestLevel = kContent + "/levels/test-level.tmj";

/// A component with a field of every kind a map property can fill.
struct TestLinks : Component {
    enum class Mode { Idle, Patrol, Chase };
    Ref<GameObject> target;
    std::vector<Ref<GameObject>> targets;
    Ref<TestLinks> partner;
    Color tint{};
    Mode mode = Mode::Idle;
    LayerMask mask = 0;
    Vec2 push{};
    TemplateRef spawn;
    bool on = false;
    int count = 0;
    float speed = 0;
    std::string label;
    std::vector<float> weights;

    static void Register(Registry& r) {
        r.Register<TestLinks>("TestLinks")
            .field("target", &TestLinks::target)
            .field("targets", &TestLinks::targets)
            .field("partner", &TestLinks::partner)
            .field("tint", &TestLinks::tint)
            .enumField("mode", &TestLinks::mode, {"Idle", "Patrol", "Chase"})
            .maskField("mask", &TestLinks::mask)
            .field("push", &TestLinks::push)
            .field("spawn", &TestLinks::spawn)
            .field("on", &TestLinks::on)
            .field("count", &TestLinks::count)
            .field("speed", &TestLinks::speed)
            .field("label", &TestLinks::label)
            .field("weights", &TestLinks::weights);
    }
};

/// A second component with a "speed", so that a plain "speed" is ambiguous beside TestLinks.
struct TestSpeed : Component {
    float speed = 0;
    static void Register(Registry& r) {
        r.Register<TestSpeed>("TestSpeed").field("speed", &TestSpeed::speed);
    }
};

inline void RegisterTestTypes() {
    RegisterGameTypes();
    Registry& r = Registry::Global();
    if (!r.Find("TestLinks")) TestLinks::Register(r);
    if (!r.Find("TestSpeed")) TestSpeed::Register(r);
}

/// Loader options over a content folder, the game's registry, level bindings and the test types.
inline tiled::LoadOptions Options(const std::string& contentDir = kContent) {
    RegisterTestTypes();
    tiled::LoadOptions o;
    o.contentDir = contentDir;
    o.registry = &Registry::Global();
    o.level = GameLevelBindings();
    return o;
}

inline std::optional<json> LoadMap(const std::string& path, std::string& error,
                                   const std::string& contentDir = kContent) {
    return tiled::LoadTiledScene(path, Options(contentDir), error);
}

inline std::optional<json> LoadMapText(const json& map, std::string& error,
                                       const std::string& path) {
    return tiled::LoadTiledSceneText(map.dump(), path, Options(kFixtures), error);
}

/// The object of that name in a description's object list, or null.
inline const json* FindObject(const json& scene, const std::string& name) {
    for (const json& o : scene["objects"])
        if (o.is_object() && o.value("name", "") == name) return &o;
    return nullptr;
}

/// The fields of the component of `type` in an object description, or null.
inline const json* FieldsOf(const json& object, const std::string& type) {
    if (!object.contains("components")) return nullptr;
    for (const json& c : object["components"])
        if (c.value("type", "") == type) return c.contains("fields") ? &c["fields"] : &c;
    return nullptr;
}

/// A small valid map over the fixture content: a 6 x 4 tile layer "Ground" (one solid tile
/// kind, one one-way kind), an object layer "Things" with a linker (id 3) and two points
/// (ids 1 and 2), the mini rig included. Tests change a copy of it.
inline json BaseMap() {
    json tileset = {
        {"firstgid", 1},
        {"name", "fixture"},
        {"tilewidth", 16},
        {"tileheight", 16},
        {"tilecount", 4},
        {"columns", 4},
        {"image", "fixture.png"},
        {"imagewidth", 64},
        {"imageheight", 16},
        {"tiles",
         json::array({
             {{"id", 0},
              {"properties",
               json::array({{{"name", "solid"}, {"type", "bool"}, {"value", true}},
                            {{"name", "sprite"}, {"type", "string"}, {"value", "tile-dirt"}}})}},
             {{"id", 1},
              {"properties",
               json::array({{{"name", "oneWay"}, {"type", "bool"}, {"value", true}}})}},
         })}};
    std::vector<int> data(24, 0);
    for (int c = 0; c < 6; ++c) data[3 * 6 + c] = 1;  // the bottom row solid
    data[1 * 6 + 2] = 2;                              // a plank
    json ground = {{"type", "tilelayer"}, {"id", 1},     {"name", "Ground"}, {"width", 6},
                   {"height", 4},         {"x", 0},      {"y", 0},           {"opacity", 1},
                   {"visible", true},     {"data", data}};
    auto point = [](int id, const std::string& name, double x, double y) {
        return json{{"id", id}, {"name", name}, {"type", ""},  {"point", true}, {"x", x},
                    {"y", y},   {"width", 0},   {"height", 0}, {"rotation", 0}, {"visible", true}};
    };
    json linker = {{"id", 3},          {"name", "Linker"},
                   {"type", "linker"}, {"x", 40},
                   {"y", 48},          {"width", 16},
                   {"height", 16},     {"rotation", 0},
                   {"visible", true},  {"properties", json::array()}};
    json things = {
        {"type", "objectgroup"},
        {"id", 2},
        {"name", "Things"},
        {"opacity", 1},
        {"visible", true},
        {"x", 0},
        {"y", 0},
        {"objects", json::array({point(1, "Post A", 8, 48), point(2, "Post B", 88, 48), linker})}};
    return {{"type", "map"},
            {"version", "1.8"},
            {"orientation", "orthogonal"},
            {"renderorder", "right-down"},
            {"width", 6},
            {"height", 4},
            {"tilewidth", 16},
            {"tileheight", 16},
            {"infinite", false},
            {"nextlayerid", 3},
            {"nextobjectid", 4},
            {"properties",
             json::array({{{"name", "include"}, {"type", "string"}, {"value", "mini-rig"}}})},
            {"tilesets", json::array({tileset})},
            {"layers", json::array({ground, things})}};
}

/// The linker object (id 3) of a map made from BaseMap().
inline json& Linker(json& map) {
    return map["layers"][1]["objects"][2];
}

inline json Prop(const std::string& name, const std::string& type, json value) {
    return {{"name", name}, {"type", type}, {"value", std::move(value)}};
}

}  // namespace kelp::test
