#pragma once
// Draws one sprite at its object's transform; the sign of the x scale mirrors it.
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"
#include "engine/render/sprite.h"

namespace kelp {

class SpriteRenderer : public Component {
public:
    SpriteRef sprite;
    Color color{};
    std::string sortingLayer = "Default";
    int sortingOrder = 0;

    static void Register(Registry& r) {
        r.Register<SpriteRenderer>("SpriteRenderer")
            .field("sprite", &SpriteRenderer::sprite)
            .field("color", &SpriteRenderer::color)
            .field("sortingLayer", &SpriteRenderer::sortingLayer)
            .field("sortingOrder", &SpriteRenderer::sortingOrder);
    }
};

}  // namespace kelp
