#pragma once
// Gathers what one frame shows: every active and enabled Drawable adds its items, world items
// outside the main camera's view are dropped, the rest are sorted by sorting layer then order
// (ties keep the order they were added in) and drawn before the screen items, which are sorted
// by order alone, and the overlay comes last. Backends draw the resulting plan.
//
// Installed in an engine, the system keeps its drawables between frames (the engine reports
// objects and components as they come and go) and files the sprites of objects that nothing
// moves in a grid of world cells, so that a frame costs what is on screen rather than what is
// in the level. See RenderSystem for what counts as not moving.
#include <memory>
#include <optional>
#include <typeindex>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/render/draw_list.h"

namespace kelp {

class Atlas;
class Camera;
class DrawableCache;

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
    std::vector<uint32_t> world;   // culled and sorted
    std::vector<uint32_t> screen;  // sorted by order, then the overlay
    std::optional<View> view;      // none without a camera: world items are not drawn
    Color clearColor{0, 0, 0, 1};
    std::size_t culled = 0;  // world items made but dropped as out of view (what the
                             // grid leaves out is not counted)
};

/// The sprites of a still object are filed by where they were last seen. An object is still when
/// it and each of its parents carry only components of still types: sprite renderers, and types
/// declared with TreatAsStill. Anything else on the object or above it (a mover, a rigid body,
/// an animator, a camera follower) makes its drawables be looked at every frame. A still
/// sprite in view is checked against its renderer and transform every frame, and the filed ones
/// are all checked again in turns of a few hundred a frame; a still object that other code
/// moves into view from elsewhere therefore shows within that round, or at once after
/// Refresh(object).
class RenderSystem : public EngineSystem {
  public:
    explicit RenderSystem(std::shared_ptr<const Atlas> atlas = nullptr);
    RenderSystem(const RenderSystem&) = delete;
    ~RenderSystem() override;

    const std::shared_ptr<const Atlas>& atlas() const { return atlas_; }

    /// Collects the engine's drawables into `plan` (its buffers are reused). From an engine the
    /// system is not installed in, every object is visited.
    void Collect(const Engine& engine, FramePlan& plan);
    /// The same from a list of items already gathered (tests, tools).
    static void Arrange(FramePlan& plan, const std::optional<View>& view);

    /// Components of this type do not move their object: objects that carry only such
    /// components and sprite renderers (and whose parents do too) are filed as still.
    void TreatAsStill(std::type_index type);
    /// Looks again at this object and its children at the next Collect: for code that moves,
    /// turns, scales or swaps the picture of a still object while it is out of view.
    void Refresh(const GameObject& object);

    void BeforeFlush(Engine& engine) override;
    void OnObjectAdded(GameObject& object) override;
    void OnObjectRemoved(GameObject& object) override;
    void OnComponentAdded(Component& component) override;
    void OnHierarchyChanged(GameObject& root) override;

  private:
    void CollectByScan(const Engine& engine, FramePlan& plan);

    std::shared_ptr<const Atlas> atlas_;
    std::vector<DrawItem> overlay_;  // the overlay of the last simulated frame
    DrawList scratch_;
    std::unique_ptr<DrawableCache> cache_;
};

}  // namespace kelp
