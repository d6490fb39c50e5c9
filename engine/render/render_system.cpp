/*
 * Turns an engine's drawables and its overlay into a FramePlan, whose index lists give the drawing
 * order. BeforeFlush stores the overlay items, and Collect adds them to the drawables, so a plan
 * shows the overlay of the latest BeforeFlush. Collect works from the DrawableCache when this
 * system is the one installed in the engine; otherwise CollectByScan visits the objects and leaves
 * culling and sorting to Arrange. The engine's callbacks tell the cache what has changed since the
 * last Collect.
 */
#include "engine/render/render_system.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "engine/render/drawable_cache.h"
#include "engine/render/overlay.h"

namespace kelp {
namespace {

// Moves indices, not items. Taking a range lets Collect sort the drawables' part and the overlay's
// part of one list separately.
void SortScreen(const std::vector<DrawItem>& items, std::vector<uint32_t>::iterator from,
                std::vector<uint32_t>::iterator to) {
    std::stable_sort(from, to,
                     [&](uint32_t a, uint32_t b) { return items[a].order < items[b].order; });
}

}  // namespace

View View::Of(const Camera& camera) {
    View v;
    Vec3 p = camera.transform().position();
    v.center = {p.x, p.y};
    v.halfHeight = camera.orthographicSize;
    v.halfWidth = camera.halfWidth();
    // The view is twice orthographicSize high, so a size of 5 gives 270 / 10 = 27 pixels per unit.
    // A size of zero or less gets 1, which avoids dividing by zero.
    v.pixelsPerUnit = camera.orthographicSize > 0 ? kHeight / (2 * camera.orthographicSize) : 1;
    return v;
}

// The corners are written only when the result is true; after false they must not be read.
bool WorldBounds(const DrawItem& item, Vec2& min, Vec2& max) {
    switch (item.kind) {
        case DrawItem::Kind::Sprite: {
            if (!item.sprite) return false;
            const Sprite& s = *item.sprite;
            // Without a usable pixelsPerUnit 16 is taken, so a sprite 32 pixels wide covers 2
            // units at scale 1. Only the size of the scale matters here, as mirroring leaves width
            // and height alone.
            float ppu = s.pixelsPerUnit > 0 ? s.pixelsPerUnit : 16;
            float w = static_cast<float>(s.width) / ppu * std::fabs(item.scale.x);
            float h = static_cast<float>(s.height) / ppu * std::fabs(item.scale.y);
            if (item.rotation == 0) {
                // A mirrored sprite turns about its pivot, so its box mirrors too.
                float left = item.scale.x >= 0 ? s.pivotX * w : (1 - s.pivotX) * w;
                float bottom = item.scale.y >= 0 ? s.pivotY * h : (1 - s.pivotY) * h;
                // With w = 4 and pivotX = 0.25 the box starts 1 unit left of the position, or 3
                // units left of it when mirrored.
                min = {item.position.x - left, item.position.y - bottom};
                max = {min.x + w, min.y + h};
            } else {
                // A turned sprite gets the box round a circle that is centred on the pivot and
                // reaches the farthest corner. It is larger than needed but holds at any angle. A
                // 6 by 8 sprite with its pivot in the middle gives dx = 3, dy = 4 and r = 5.
                float dx = std::max(s.pivotX, 1 - s.pivotX) * w,
                      dy = std::max(s.pivotY, 1 - s.pivotY) * h;
                float r = std::sqrt(dx * dx + dy * dy);
                min = {item.position.x - r, item.position.y - r};
                max = {item.position.x + r, item.position.y + r};
            }
            return true;
        }
        case DrawItem::Kind::Rect:
            // The size may be negative, so the corners are put in order here.
            min = {std::min(item.position.x, item.position.x + item.size.x),
                   std::min(item.position.y, item.position.y + item.size.y)};
            max = {std::max(item.position.x, item.position.x + item.size.x),
                   std::max(item.position.y, item.position.y + item.size.y)};
            return true;
        case DrawItem::Kind::Line: {
            if (item.points.empty()) return false;
            min = max = item.points[0];
            for (Vec2 p : item.points) {
                min = {std::min(min.x, p.x), std::min(min.y, p.y)};
                max = {std::max(max.x, p.x), std::max(max.y, p.y)};
            }
            // Half the width on every side makes room for the thickness of the line, and gives a
            // flat or single-point line a box with some area.
            float h = item.width / 2;
            min -= Vec2{h, h};
            max += Vec2{h, h};
            return true;
        }
        case DrawItem::Kind::Text:
            return false;  // its extent depends on the font; a few texts cost nothing
    }
    return false;
}

// Leaves plan.items untouched and rebuilds the index lists over it. Screen items are taken before
// the view is looked at, so they are neither culled nor dependent on a camera.
void RenderSystem::Arrange(FramePlan& plan, const std::optional<View>& view) {
    plan.world.clear();
    plan.screen.clear();
    plan.view = view;
    plan.culled = 0;
    for (uint32_t i = 0; i < plan.items.size(); ++i) {
        const DrawItem& it = plan.items[i];
        if (it.screenSpace) {
            plan.screen.push_back(i);
            continue;
        }
        // World items left out for lack of a camera do not count as culled.
        if (!view) continue;
        Vec2 mn, mx;
        if (WorldBounds(it, mn, mx) && !view->Overlaps(mn, mx)) {
            ++plan.culled;
            continue;
        }
        plan.world.push_back(i);
    }
    const auto& items = plan.items;
    std::stable_sort(plan.world.begin(), plan.world.end(), [&](uint32_t a, uint32_t b) {
        const DrawItem& x = items[a];
        const DrawItem& y = items[b];
        if (x.sortingLayer != y.sortingLayer) return x.sortingLayer < y.sortingLayer;
        return x.order < y.order;
    });
    std::stable_sort(plan.screen.begin(), plan.screen.end(),
                     [&](uint32_t a, uint32_t b) { return items[a].order < items[b].order; });
}

RenderSystem::RenderSystem(std::shared_ptr<const Atlas> atlas)
    : atlas_(std::move(atlas)), cache_(std::make_unique<DrawableCache>()) {}

// Defined here because unique_ptr needs the complete DrawableCache to delete it, and the header
// only declares that class.
RenderSystem::~RenderSystem() = default;

void RenderSystem::Collect(const Engine& engine, FramePlan& plan) {
    // The cache follows the engine that reports to this system, so it cannot answer for another
    // one.
    if (engine.GetSystem<RenderSystem>() != this) return CollectByScan(engine, plan);
    DrawableCache& c = *cache_;
    // The cache must be seeded and updated before the camera and the drawables are read from it.
    if (!c.Seeded()) c.Seed(engine);
    c.Update();

    const Camera* cam = c.MainCamera();
    std::optional<View> view;
    if (cam) view = View::Of(*cam);
    scratch_.Clear();
    if (view)
        scratch_.SetView({view->center.x - view->halfWidth, view->center.y - view->halfHeight},
                         {view->center.x + view->halfWidth, view->center.y + view->halfHeight});
    else
        scratch_.ClearView();
    // The index lists start empty, while plan.items keeps its old entries until the resize to
    // out.n below cuts off those beyond this frame's count.
    plan.world.clear();
    plan.screen.clear();
    plan.view = view;
    plan.culled = 0;
    plan.clearColor = cam ? cam->backgroundColor : Color{0, 0, 0, 1};

    DrawableCache::Output out{plan, c.Gather(view, scratch_, plan), view};
    // The overlay goes over everything, in the order it was drawn.
    const std::size_t screenOfDrawables = plan.screen.size();
    // Routes copies, so that overlay_ is still complete if Collect runs again before the next
    // BeforeFlush.
    for (const DrawItem& it : overlay_) c.Route(DrawItem(it), out);
    plan.items.resize(out.n);

    c.SortWorld(plan.world);
    // Two separate sorts keep the overlay last whatever the orders are: a drawable of order 50
    // still comes before an overlay item of order 0.
    SortScreen(plan.items, plan.screen.begin(),
               plan.screen.begin() + static_cast<long>(screenOfDrawables));
    SortScreen(plan.items, plan.screen.begin() + static_cast<long>(screenOfDrawables),
               plan.screen.end());
}

void RenderSystem::CollectByScan(const Engine& engine, FramePlan& plan) {
    scratch_.Clear();
    std::optional<View> view;
    const Camera* cam = Camera::Main(engine);
    if (cam) view = View::Of(*cam);
    if (view)
        scratch_.SetView({view->center.x - view->halfWidth, view->center.y - view->halfHeight},
                         {view->center.x + view->halfWidth, view->center.y + view->halfHeight});
    else
        scratch_.ClearView();
    for (GameObject* o : engine.AllObjects()) {
        if (o->markedForRemoval() || !o->activeInHierarchy()) continue;
        for (const auto& c : o->components()) {
            if (!c->enabled()) continue;
            // The cast gives null for components that draw nothing, and those are passed over.
            if (const auto* d = dynamic_cast<const Drawable*>(c.get())) d->Draw(scratch_);
        }
    }
    // The overlay goes over everything, in the order it was drawn.
    std::size_t overlayStart = scratch_.items().size();
    for (const DrawItem& it : overlay_) scratch_.Add(it);
    // Clearing first means the swap hands scratch_ an empty list in return for this frame's items.
    plan.items.clear();
    scratch_.Swap(plan.items);

    plan.clearColor = cam ? cam->backgroundColor : Color{0, 0, 0, 1};
    // Arrange sorts drawables and overlay together, so the overlay has to be split off again
    // afterwards. With a drawable of order 5 at index 0 and an overlay item of order 0 at index 1,
    // the sort gives 1, 0 and the partition by index restores 0, 1.
    Arrange(plan, view);
    // The overlay items (all order 0, in call order) move behind every other screen item.
    std::stable_partition(plan.screen.begin(), plan.screen.end(),
                          [&](uint32_t i) { return i < overlayStart; });
}

void RenderSystem::TreatAsStill(std::type_index type) {
    cache_->TreatAsStill(type);
}

void RenderSystem::Refresh(const GameObject& object) {
    cache_->Dirty(object, true);
}

// Replaces the stored items, so every Collect up to the next call shows the same overlay.
void RenderSystem::BeforeFlush(Engine& engine) {
    overlay_ = Overlay::Take(engine);
}

void RenderSystem::OnObjectAdded(GameObject& object) {
    cache_->Added(object);
}
void RenderSystem::OnObjectRemoved(GameObject& object) {
    cache_->Removed(object);
}
// The whole object is marked, because one new component can decide whether it still counts as
// still.
void RenderSystem::OnComponentAdded(Component& component) {
    cache_->Dirty(component.gameObject(), false);
}
// Stillness also depends on the parents' components, so a new place in the hierarchy can change
// it.
void RenderSystem::OnHierarchyChanged(GameObject& root) {
    cache_->Dirty(root, false);
}

}  // namespace kelp
