#pragma once
// Gathers what one frame shows: every active and enabled Drawable adds its items, world items
// outside the main camera's view are dropped, the rest are sorted by sorting layer then order
// (ties keep the order they were added in) and drawn before the screen items, which are sorted
// by order alone, and the overlay comes last. Backends draw the resulting plan.
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/render/draw_list.h"

namespace kelp {

class Atlas;
class Camera;

/// What part of the world the screen shows, and how world units map to logical pixels.
struct View {
    Vec2 center{};
    float halfWidth = 0, halfHeight = 0;  // world units
    float pixelsPerUnit = 27;             // logical pixels per world unit

    static View Of(const Camera& camera);
    /// World point -> logical screen pixel, origin at the TOP left (as the backends draw).
    Vec2 ToPixels(Vec2 world) const {
        return {(world.x - center.x) * pixelsPerUnit + kWidth / 2,
                kHeight / 2 - (world.y - center.y) * pixelsPerUnit};
    }
    /// Whether a world box (min, max corners) touches the view.
    bool Overlaps(Vec2 min, Vec2 max) const {
        return max.x >= center.x - halfWidth && min.x <= center.x + halfWidth &&
               max.y >= center.y - halfHeight && min.y <= center.y + halfHeight;
    }
    static constexpr float kWidth = 480, kHeight = 270;
};

/// The world box an item covers; false when it cannot tell (such items are never culled).
bool WorldBounds(const DrawItem& item, Vec2& min, Vec2& max);

/// One frame, ready to draw: indices into `items`, in drawing order.
struct FramePlan {
    std::vector<DrawItem> items;
    std::vector<uint32_t> world;    // culled and sorted
    std::vector<uint32_t> screen;   // sorted by order, then the overlay
    std::optional<View> view;       // none without a camera: world items are not drawn
    Color clearColor{0, 0, 0, 1};
    std::size_t culled = 0;         // world items dropped as out of view
};

class RenderSystem : public EngineSystem {
public:
    explicit RenderSystem(std::shared_ptr<const Atlas> atlas = nullptr) : atlas_(std::move(atlas)) {}

    const std::shared_ptr<const Atlas>& atlas() const { return atlas_; }

    /// Collects the engine's drawables into `plan` (its buffers are reused).
    void Collect(const Engine& engine, FramePlan& plan);
    /// The same from a list of items already gathered (tests, tools).
    static void Arrange(FramePlan& plan, const std::optional<View>& view);

    void BeforeFlush() override;

private:
    std::shared_ptr<const Atlas> atlas_;
    std::vector<DrawItem> overlay_;  // the overlay of the last simulated frame
    DrawList scratch_;
};

}  // namespace kelp
