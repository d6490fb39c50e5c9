#pragma once
// A picture from the atlas, by name. The atlas loader fills in its size and place; headless
// game logic only needs the name.
#include <memory>
#include <string>

namespace kelp {

struct Sprite {
    std::string name;
    int width = 0, height = 0;        // pixels
    float pivotX = 0.5f, pivotY = 0.5f;  // 0..1 from the bottom left
    float pixelsPerUnit = 16;
    int atlasX = 0, atlasY = 0;       // where it sits in the atlas (pixels)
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
