#pragma once
// Draws one sprite at its object's transform; the sign of the x scale mirrors it.
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"
#include "engine/render/draw_list.h"
#include "engine/render/sprite.h"

namespace kelp {

class SpriteRenderer : public Component, public Drawable {
  public:
    SpriteRef sprite;
    Color color{};
    std::string sortingLayer = "Default";
    int sortingOrder = 0;
    /// Scrolls the picture inside its rectangle (wrapping; 1 = one whole picture). Water and
    /// layered backgrounds animate this.
    Vec2 textureOffset{};

    void Draw(DrawList& out) const override;

    static void Register(Registry& r);

  private:
    mutable std::string cachedLayerName_;
    mutable int cachedLayer_ = -1;
};

}  // namespace kelp
