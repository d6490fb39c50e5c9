#pragma once
// What a game's level maps may say beside the reader's own words. The reader knows maps, tiles,
// templates and components; which component takes a level's timer, which object layers the
// generated ground and platforms go on, and which scenes a map stands on are the game's, so the
// game hands them over when it installs the reader.
#include <string>
#include <vector>

namespace kelp::tiled {

/// A map property with a plain name that sets a field of the one object of the included scenes
/// that has the component ("timer" for Component.timer).
struct LevelField {
    std::string property;
    std::string component;
    std::string field;
};

struct LevelBindings {
    /// Plain map properties that set component fields, in the order errors list them.
    std::vector<LevelField> fields;
    /// Plain map properties that are whole numbers from 1 and only scene properties.
    std::vector<std::string> numbers;
    /// The component of the included scenes, and its reference field, that receive the generated
    /// bounds object; without one, maps take no cameraBounds and no bounds object is made.
    std::string boundsComponent;
    std::string boundsField;
    /// Scenes laid under a map that names none in its "include" property.
    std::vector<std::string> defaultIncludes;
    /// Object layers of the generated bounds, solid outlines and one-way platforms (the default
    /// layer when empty), and the tag the platforms carry (none when empty).
    std::string boundsLayer;
    std::string groundLayer;
    std::string platformsLayer;
    std::string platformsTag;
};

}  // namespace kelp::tiled
