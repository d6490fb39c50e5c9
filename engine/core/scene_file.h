#pragma once
// Scene files: JSON {"include": ["shared-scene"], "objects": [ object descriptions ]}.
// An included scene's objects come first; an object with "override": true and the name of an
// included object lays its keys over that object instead (a level setting the rig's camera
// bounds, say). An object description:
//   {"name", "tag", "layer" (name or index), "active", "persistent", "position" [x, y(, z)],
//    "rotation" (degrees), "scale" [x, y(, z)], "template" (start from a stored template),
//    "components": [{"type": "Name", "enabled": true, "fields": {...}}], "children": [...]}
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kelp {

/// Reads the scene file at <contentDir>/<file> with its includes resolved into one
/// {"objects": [...], "properties": {...}}. Sets `error` and returns nullopt when a file is
/// missing or malformed. Safe to call from a worker thread.
std::optional<nlohmann::json> ReadSceneFile(const std::string& contentDir, const std::string& file,
                                            std::string& error);

/// An instance description laid over a template description: scalar keys replace, components
/// of the same type merge their fields, other components and children are appended.
nlohmann::json MergeOverTemplate(const nlohmann::json& templ, const nlohmann::json& instance);

}  // namespace kelp
