#pragma once
// A busy indicator for the UI: spokes around the centre of its rect, fading one after the
// other, drawn at its object's rotation (whoever spins the object spins the spokes).
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/type_registry.h"
#include "engine/render/draw_list.h"

namespace kelp {

class BusySpinner : public Component, public Drawable {
  public:
    Color color{1, 1, 1, 1};
    int spokes = 8;
    float width = 1.5f;
    int order = 0;
    void Draw(DrawList& out) const override;
    static void Register(Registry& r);
};

}  // namespace kelp
