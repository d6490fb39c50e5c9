// libFuzzer target for the Tiled level loader: any bytes as a map. The loader must answer with a
// scene or with one error line naming the file, never crash, hang or throw; what it loads must
// build and run a frame in an engine. The unit tests call the same entry over a table of
// malformed maps, so it runs without clang too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/data/tiled_scene.h"
#include "game/game_level_bindings.h"
#include "game/game_types.h"

namespace {

using json = nlohmann::json;

const std::string kContent = KELP_CONTENT_DIR;
const std::string kMapPath = kContent + "/levels/fuzz.tmj";

/// The level's managers and camera, without the menus, so that each input builds quickly.
json SmallRig() {
    return json::parse(R"({"objects": [
        {"name": "GameManager", "components": [{"type": "GameManager", "fields": {"CharacterPrefab": ["character-1"]}}]},
        {"name": "LevelManager", "components": [{"type": "LevelManager"}]},
        {"name": "SoundManager", "components": [{"type": "SoundManager"}]},
        {"name": "Main Camera", "position": [0, 3, -10],
         "components": [{"type": "Camera", "fields": {"orthographicSize": 8.4375}}, {"type": "CameraFollow"}]}
    ], "properties": {}})");
}

struct Harness {
    kelp::tiled::LoadOptions options;
    std::map<std::string, std::optional<std::string>> cache;  // content files, read once
    json rig = SmallRig();

    Harness() {
        kelp::log::SetConsole(false);
        kelp::RegisterGameTypes();
        options.contentDir = kContent;
        options.registry = &kelp::Registry::Global();
        options.level = kelp::GameLevelBindings();
        options.readFile = [this](const std::string& path) -> std::optional<std::string> {
            if (path.rfind(kContent + "/", 0) != 0) return kelp::tiled::ReadTextFile(path);
            auto it = cache.find(path);
            if (it == cache.end()) it = cache.emplace(path, kelp::tiled::ReadTextFile(path)).first;
            return it->second;
        };
        options.readScene = [this](const std::string&, std::string&) -> std::optional<json> {
            return rig;
        };
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Harness h;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::optional<json> scene = kelp::tiled::LoadTiledSceneText(text, kMapPath, h.options, error);
    if (!scene) {
        // One line, naming the file, from a check rather than from the last-resort catch.
        if (error.rfind(kMapPath + ": ", 0) != 0 || error.find('\n') != std::string::npos ||
            error.find("internal error") != std::string::npos)
            std::abort();
        return 0;
    }
    if (!error.empty() || !scene->is_object() || !scene->contains("objects") ||
        !(*scene)["objects"].is_array())
        std::abort();

    kelp::Engine engine(kContent);
    engine.scenes().Add("fuzz", "levels/fuzz.tmj");
    engine.SetSceneReader(".tmj", [&scene](const std::string&, const kelp::SceneInfo&,
                                           std::string&) { return scene; });
    if (!engine.LoadSceneNow("fuzz")) std::abort();
    engine.Frame();
    kelp::log::ClearCaptured();
    return 0;
}
