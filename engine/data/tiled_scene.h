#pragma once
// Levels from Tiled maps: a .tmj map turned into the engine's scene description. Tile layers
// become sprites and merged collision outlines, object layers become template copies with
// their fields set from custom properties, map properties set the per-level values on the
// objects of the included scenes, as the game's LevelBindings say. content/levels/README.md has
// the authoring rules.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/data/level_bindings.h"
#include "engine/data/tiled_map.h"

namespace kelp {

class Engine;
class Registry;

namespace tiled {

struct LoadOptions {
    /// The content folder: templates/<name>.json and scenes/<name>.json are read from it.
    std::string contentDir;
    /// Component types, their fields and how each reads its value (read only, so it may be
    /// used from a worker thread while the engine runs).
    const Registry* registry = nullptr;
    /// Reads maps, tilesets and templates; the disk when empty.
    FileReader readFile;
    /// Reads an included scene into {"objects", "properties"}; scenes/<name>.json in the
    /// content folder when empty.
    std::function<std::optional<nlohmann::json>(const std::string& scene, std::string& error)>
        readScene;
    /// The game's level vocabulary: plain map properties, the camera that gets the bounds, the
    /// default scenes under a map, the layers of the generated objects.
    LevelBindings level;
};

/// The map as a scene file: {"include": [...], "properties": {...}, "objects": [...]}, the
/// objects that lay values over included ones marked "override": true.
std::optional<nlohmann::json> MapTextToSceneFile(const std::string& text, const std::string& path,
                                                 const LoadOptions& options, std::string& error);

/// The map as a scene description ready to build: {"objects": [...], "properties": {...}} with
/// the included scenes' objects first and the overrides laid over them. Never throws; on any
/// problem sets `error` to one line naming the file, layer, object id and property.
std::optional<nlohmann::json> LoadTiledScene(const std::string& path, const LoadOptions& options,
                                             std::string& error);
std::optional<nlohmann::json> LoadTiledSceneText(const std::string& text, const std::string& path,
                                                 const LoadOptions& options, std::string& error);

}  // namespace tiled

/// Makes the engine read ".tmj" scene files as Tiled levels in the game's vocabulary.
void InstallTiledScenes(Engine& engine, tiled::LevelBindings bindings);

}  // namespace kelp
