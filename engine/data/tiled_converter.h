#pragma once
// The map-to-scene converter: a parsed Tiled map, with its included scenes and templates, turned
// into the scene file it stands for and into the description that file resolves to. Every value
// is checked before it is read; the first problem becomes one error line naming the file, layer,
// object id and property.
#include <nlohmann/json.hpp>
#include <string>

#include "engine/data/tiled_fields.h"
#include "engine/data/tiled_map.h"
#include "engine/data/tiled_scene.h"

namespace kelp::tiled {

/// `sceneFile` as MapTextToSceneFile gives it, `resolved` as LoadTiledSceneText does. False with
/// `error` set on the first problem.
bool ConvertMap(const Map& map, const LoadOptions& options, FieldFitter& fitter,
                nlohmann::json& sceneFile, nlohmann::json& resolved, std::string& error);

}  // namespace kelp::tiled
