#pragma once
// A picture from the atlas, by name. The renderer fills in where it sits in the atlas.
#include <memory>
#include <string>

namespace kelp {

struct Sprite {
    std::string name;
};
using SpriteRef = std::shared_ptr<const Sprite>;

struct AnimatorController {
    std::string name;
};
using AnimatorControllerRef = std::shared_ptr<const AnimatorController>;

struct Font {
    std::string name;
};
using FontRef = std::shared_ptr<const Font>;

}  // namespace kelp
