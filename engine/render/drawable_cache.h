#pragma once
// The render system's memory of drawables between frames. Every drawable component of the
// engine's objects is an entry, keyed by scene order (the object's place in the order objects
// were added, then the component's index). Entries are either looked at every frame (`dynamic`,
// kept in key order) or filed in world cells (plain sprite renderers of still objects, kept in
// key order in `stillOrder`, each with its rank there). A frame marks the ranks found in the
// cells the view touches, merges them with the dynamic entries by key, and so visits drawables
// in the same order as a walk over all objects. RenderSystem says what counts as still.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/render/draw_list.h"
#include "engine/render/render_system.h"

namespace kelp {

class Camera;

/// The world cells a box touches, both ends included (empty when x1 < x0 or y1 < y0).
struct CellRange {
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool operator==(const CellRange&) const = default;
    int64_t count() const {
        return x1 < x0 || y1 < y0 ? 0 : (int64_t{x1} - x0 + 1) * (int64_t{y1} - y0 + 1);
    }
};

class DrawableCache {
  public:
    DrawableCache();

    /// Where a frame's items go: `n` of `plan.items` are written so far.
    struct Output {
        FramePlan& plan;
        std::size_t n = 0;
        const std::optional<View>& view;
    };

    /// Whether the engine's objects have been taken in since the last Reset.
    bool Seeded() const { return seeded; }
    /// Forgets everything; the next frame seeds again.
    void Reset();
    /// Takes in every object of the engine.
    void Seed(const Engine& engine);
    /// Components of this type do not move their object (sprite renderers never do).
    void TreatAsStill(std::type_index type);

    // What the engine reports, between frames.
    void Added(GameObject& o);
    /// Looks at the object and its children again at the next update; `force` remakes the items
    /// of filed sprites even when nothing seems to have changed.
    void Dirty(const GameObject& o, bool force);
    void Removed(GameObject& o);

    /// Sorts out what was reported since the last frame.
    void Update();
    /// As Camera::Main: the first camera of an object tagged MainCamera, else the first camera.
    const Camera* MainCamera() const;
    /// The items of this frame's drawables, in scene order; returns how many there are.
    std::size_t Gather(const std::optional<View>& view, DrawList& scratch, FramePlan& plan);
    /// Any item, as RenderSystem::Arrange sorts it out.
    void Route(DrawItem&& it, Output& out);
    /// Sorts the world indices of the items gathered and routed this frame by sorting layer,
    /// then order, keeping ties in the order they came.
    void SortWorld(std::vector<uint32_t>& world);

  private:
    struct Entry {
        const Component* component = nullptr;
        const Drawable* drawable = nullptr;
        const GameObject* object = nullptr;
        uint64_t key = 0;
        bool alive = false;
        bool sprite = false;  // a plain SpriteRenderer: its item is kept between frames
        bool still = false;   // its object counts as still
        bool inGrid = false;
        bool dynamic = false;  // visited every frame
        bool inDynamicList =
            false;              // `dynamicOrder` holds it (until compacted if no longer dynamic)
        bool hasItem = false;   // `item` is what the renderer makes now, as far as is known
        CellRange cells;        // where it is filed
        Vec2 min{}, max{};      // world box of `item`
        std::string layerName;  // sorting layer name `item` was made with
        DrawItem item;
    };
    struct ObjectInfo {
        uint64_t seq = 0;
        std::size_t known = 0;  // components looked at so far
        std::vector<uint32_t> slots;
        bool scanned = false;
        bool camera = false;
        bool queued = false;
        bool force = false;
    };
    struct CellHash {
        std::size_t operator()(uint64_t k) const {
            k ^= k >> 29;
            k *= 0xbf58476d1ce4e5b9ull;
            k ^= k >> 32;
            return static_cast<std::size_t>(k);
        }
    };

    // Too much piled up without a frame (a long headless stretch): start over at the next one.
    void Bound();
    bool IsStill(const GameObject& o) const;
    uint32_t NewSlot();
    void Kill(uint32_t slot);
    // Brings an object's entries up to date: new components, and where each entry belongs.
    void Sync(GameObject& o, ObjectInfo& info, bool force);
    void SyncTree(GameObject& o, bool force);
    // Files the entry in the grid or puts it on the every-frame list.
    void Place(uint32_t slot, bool force);
    void SetDynamic(uint32_t slot, bool on);
    void AddToCells(uint32_t slot, const CellRange& r);
    void RemoveFromCells(uint32_t slot, const CellRange& r);
    void File(uint32_t slot, const CellRange& r);
    void Move(uint32_t slot, const CellRange& r);
    void Unfile(uint32_t slot);
    // Asks the renderer for its item again (out of any view).
    void Remake(Entry& e);
    // After a remake while drawing: a filed entry follows its new box now when it can; the
    // next update sorts out the rest.
    void Refiled(uint32_t slot);
    // A few filed sprites a frame are checked for moves made behind the renderer's back.
    void CheckSome();
    // Marks the ranks of the filed entries in cells the view touches; the lowest and highest.
    void Mark(const View& v, uint32_t& lo, uint32_t& hi);
    void VisitSprite(uint32_t slot, Output& out);
    void VisitOther(const Entry& e, DrawList& scratch, Output& out);
    void Visit(uint32_t slot, DrawList& scratch, Output& out);
    void SortWorldByMerging(std::vector<uint32_t>& world);

    bool seeded = false;
    uint64_t nextSeq = 0;
    std::vector<std::type_index> stillTypes;
    std::unordered_map<const GameObject*, ObjectInfo> objects;
    std::vector<GameObject*> pending;  // added since the last update, in order
    std::vector<GameObject*> dirty;    // to look at again with their children
    std::vector<uint32_t> replace;     // entries to place again at the next update

    std::vector<Entry> entries;
    std::vector<uint32_t> freeSlots, deadSlots;
    std::vector<uint32_t> dynamicOrder;
    std::size_t staleDynamic = 0;
    std::vector<uint32_t> stillOrder;  // kNone where an entry left
    std::vector<uint64_t> stillKeys;   // keys of stillOrder, holes included
    std::vector<uint32_t> rankOf;      // by slot
    std::size_t stillHoles = 0;
    std::unordered_map<uint64_t, std::vector<uint32_t>, CellHash> cells;
    std::vector<uint64_t> marks;  // by rank: filed entries in cells the view touches
    std::size_t nextCheck = 0;
    std::vector<std::pair<uint64_t, const GameObject*>> cameras;  // by seq

    DrawList remade;
    std::vector<DrawItem> buffer;
    // sorting space
    std::vector<uint64_t> worldKeys, groups;
    std::vector<uint32_t> groupOf, groupRank, sorted;
    std::vector<std::size_t> groupStart;
};

}  // namespace kelp
