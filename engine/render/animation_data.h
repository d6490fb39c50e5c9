#pragma once
// Animator controllers from JSON (content/animations/NAME.json; the format is described in
// content/animations/README.md).
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/render/sprite.h"

namespace kelp {

/// Builds a controller from its JSON text. Frame names become sprites through `sprite`.
/// Nullopt with `error` (naming the clip, state or transition) when the data is malformed.
std::optional<AnimatorController> ParseAnimatorController(
    const nlohmann::json& j, const std::string& name,
    const std::function<SpriteRef(const std::string&)>& sprite, std::string& error);

/// Reads <dir>/<name>.json. Nullopt with `error` when missing or malformed.
std::optional<AnimatorController> LoadAnimatorController(
    const std::string& dir, const std::string& name,
    const std::function<SpriteRef(const std::string&)>& sprite, std::string& error);

/// Parses one condition: "speed > 0.1", "isGrounded", "!isGrounded", "hurt" (a trigger).
std::optional<AnimatorController::Condition> ParseCondition(const std::string& text,
                                                            const AnimatorController& c,
                                                            std::string& error);

}  // namespace kelp
