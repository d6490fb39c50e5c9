/*
 * Turns the text of a Tiled map into JSON in two forms: a scene file that still lists its includes
 * and overrides, and the resolved scene. The text goes through ParseMap and then ConvertMap, which
 * fills both forms in one run, and the public loaders differ in which one they hand back. They run
 * inside Guarded, so an exception ends as an empty result plus an error text. InstallTiledScenes
 * hooks the path-based loader to the engine as its reader for ".tmj" files.
 */
#include "engine/data/tiled_scene.h"

#include <exception>
#include <utility>

#include "engine/core/engine.h"
#include "engine/data/tiled_converter.h"
#include "engine/data/tiled_fields.h"

namespace kelp::tiled {
namespace {

using json = nlohmann::json;

bool Convert(const std::string& text, const std::string& path, const LoadOptions& options,
             json& sceneFile, json& resolved, std::string& error) {
    // Cleared first because the empty check after ConvertMap must not see text left from an
    // earlier call.
    error.clear();
    if (!options.registry) {
        error = path + ": no component registry to check the map's fields against";
        return false;
    }
    FileReader read = options.readFile ? options.readFile : FileReader(ReadTextFile);
    std::optional<Map> map = ParseMap(text, path, read, error);
    if (!map) return false;
    FieldFitter fitter(*options.registry, options.contentDir);
    if (!ConvertMap(*map, options, fitter, sceneFile, resolved, error)) {
        // A failed conversion has to carry a message, so a general one stands in when the
        // converter gave none.
        if (error.empty()) error = path + ": cannot be turned into a level";
        return false;
    }
    return true;
}

template <class Fn>
std::optional<json> Guarded(const std::string& path, std::string& error, Fn&& fn) {
    // The converter checks every value before reading it; this is the last line of defence,
    // so that no map can take the game down.
    try {
        return fn();
    } catch (const std::exception& e) {
        error = path + ": internal error while reading the map: " + e.what();
    } catch (...) {
        error = path + ": internal error while reading the map";
    }
    return std::nullopt;
}

}  // namespace

std::optional<json> MapTextToSceneFile(const std::string& text, const std::string& path,
                                       const LoadOptions& options, std::string& error) {
    return Guarded(path, error, [&]() -> std::optional<json> {
        json file, resolved;
        if (!Convert(text, path, options, file, resolved, error)) return std::nullopt;
        return file;
    });
}

std::optional<json> LoadTiledSceneText(const std::string& text, const std::string& path,
                                       const LoadOptions& options, std::string& error) {
    return Guarded(path, error, [&]() -> std::optional<json> {
        json file, resolved;
        if (!Convert(text, path, options, file, resolved, error)) return std::nullopt;
        return resolved;
    });
}

std::optional<json> LoadTiledScene(const std::string& path, const LoadOptions& options,
                                   std::string& error) {
    return Guarded(path, error, [&]() -> std::optional<json> {
        std::optional<std::string> text =
            options.readFile ? options.readFile(path) : ReadTextFile(path);
        if (!text) {
            error = "cannot read the map " + path;
            return std::nullopt;
        }
        // The file read above needs this function's own guard, since a custom readFile may throw;
        // the nested call guards the parsing itself.
        return LoadTiledSceneText(*text, path, options, error);
    });
}

}  // namespace kelp::tiled

namespace kelp {

void InstallTiledScenes(Engine& engine, tiled::LevelBindings bindings) {
    const Registry* registry = &engine.registry();
    // Read only from here on: background loads read maps on a worker thread.
    engine.SetSceneReader(
        ".tmj", [registry, level = std::move(bindings)](
                    const std::string& dir, const SceneInfo& scene, std::string& error) {
            tiled::LoadOptions options;
            options.contentDir = dir;
            options.registry = registry;
            // Each call copies the captured bindings into its own options, so loads running at the
            // same time share only data they read.
            options.level = level;
            // With dir "content" and file "levels/a.tmj" the path is "content/levels/a.tmj". An
            // empty dir must not add the slash, which would make the path absolute.
            return tiled::LoadTiledScene(dir.empty() ? scene.file : dir + "/" + scene.file, options,
                                         error);
        });
}

}  // namespace kelp
