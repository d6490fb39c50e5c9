/*
 * Gathers a frame's draw items without asking still sprites to draw again each time. Added, Dirty
 * and Removed note changes; Update turns them into entries, which Place files in a grid or puts on
 * an every-frame list; Gather merges both in scene order into a plan, and SortWorld puts the world
 * indices in layer order. Added, Dirty and Removed do nothing until Seed has run, and after a
 * Reset it has to run again. Update belongs before Gather, so that changes are placed, and
 * SortWorld after it, as it reads the sort keys Gather leaves.
 */
#include "engine/render/drawable_cache.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"

namespace kelp {
namespace {

// Stands for a hole in stillOrder, a slot without a rank and the end of a sequence, so real slots
// and ranks must stay below it.
constexpr uint32_t kNone = UINT32_MAX;
constexpr double kCellSize = 2;               // world units a side
// This limit also fits an int32_t, which keeps the casts in CellsOf in range.
constexpr double kMaxCellIndex = 1 << 30;     // items further out are looked at every frame
constexpr int64_t kMaxCellsPerItem = 256;     // and so are items that would span more cells
constexpr std::size_t kChecksPerFrame = 256;  // filed sprites checked again each frame
constexpr std::size_t kMaxGroups = 64;        // (layer, order) pairs sorted by counting

// World items sort by sorting layer, then order; both signed.
uint64_t SortKey(const DrawItem& it) {
    // Flipping the top bit makes unsigned comparison follow signed order: -1 becomes 0x7fffffff
    // and 0 becomes 0x80000000. The layer fills the high half and so outweighs the order.
    return (static_cast<uint64_t>(static_cast<uint32_t>(it.sortingLayer) ^ 0x80000000u) << 32) |
           (static_cast<uint32_t>(it.order) ^ 0x80000000u);
}

// Writes the next item of a plan over the element already there: assigning an item over one
// with the same picture costs no reference counting.
template <class Item>
void Put(std::vector<DrawItem>& items, std::size_t& n, Item&& item) {
    // `n` counts what this frame has written. The vector may hold more items left from an earlier
    // frame, so the count and not its size marks the end.
    if (n < items.size())
        items[n] = std::forward<Item>(item);
    else
        items.push_back(std::forward<Item>(item));
    ++n;
}

// The cells a world box touches; false when it lies (partly) beyond the grid or is not a number.
bool CellsOf(Vec2 min, Vec2 max, CellRange& out) {
    // A box from -0.5 to 3 covers cells -1 to 1. The test comes before the casts, since converting
    // NaN or an out-of-range number to an integer is undefined. `out` is left alone on failure.
    double x0 = std::floor(min.x / kCellSize), y0 = std::floor(min.y / kCellSize);
    double x1 = std::floor(max.x / kCellSize), y1 = std::floor(max.y / kCellSize);
    auto inside = [](double v) {
        return v >= -kMaxCellIndex && v <= kMaxCellIndex;
    };  // false for NaN
    if (!inside(x0) || !inside(y0) || !inside(x1) || !inside(y1)) return false;
    out = {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1),
           static_cast<int32_t>(y1)};
    return true;
}

uint64_t CellKey(int32_t x, int32_t y) {
    // Going through uint32_t keeps a negative y from spreading its sign bits over the half that
    // holds x. Mark takes the key apart the same way.
    return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
}

// Equality for the short names sorting layers have, without a library call.
bool SameName(const std::string& a, const std::string& b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* x = a.data();
    const char* y = b.data();
    std::size_t i = 0;
    // Copying into a word puts no demand on alignment. For a name of 11 characters this loop
    // compares 8 and the next one the other 3.
    for (; i + 8 <= n; i += 8) {
        uint64_t u, v;
        std::memcpy(&u, x + i, 8);
        std::memcpy(&v, y + i, 8);
        if (u != v) return false;
    }
    for (; i < n; ++i)
        if (x[i] != y[i]) return false;
    return true;
}

// World position, scale and rotation of an object (read straight off a root's transform).
struct Placement {
    Vec3 position, scale;
    float rotation;
    explicit Placement(const GameObject& o) {
        const Transform& t = o.transform();
        if (!o.parent()) {
            position = t.localPosition;
            scale = t.localScale;
            rotation = t.localRotation;
        } else {
            position = t.position();
            scale = t.lossyScale();
            rotation = t.rotation();
        }
    }
};

}  // namespace

DrawableCache::DrawableCache() : stillTypes{typeid(SpriteRenderer)} {}

void DrawableCache::TreatAsStill(std::type_index type) {
    // A type already listed returns before the Reset, so repeated calls do not throw the cache
    // away.
    if (std::find(stillTypes.begin(), stillTypes.end(), type) != stillTypes.end()) return;
    stillTypes.push_back(type);
    Reset();  // everything is sorted out again at the next Collect
}

// Leaves stillTypes and nextSeq alone: the registered types stay in force, and sequence numbers go
// on rising.
void DrawableCache::Reset() {
    seeded = false;
    objects.clear();
    pending.clear();
    dirty.clear();
    replace.clear();
    entries.clear();
    freeSlots.clear();
    deadSlots.clear();
    dynamicOrder.clear();
    staleDynamic = 0;
    stillOrder.clear();
    stillKeys.clear();
    rankOf.clear();
    stillHoles = 0;
    cells.clear();
    marks.clear();
    nextCheck = 0;
    cameras.clear();
}

void DrawableCache::Seed(const Engine& engine) {
    Reset();
    // Has to be set before the loop, because Added ignores calls until then. The order of
    // AllObjects becomes the scene order through `seq`.
    seeded = true;
    for (GameObject* o : engine.AllObjects()) Added(*o);
}

// Too much piled up without a frame (a long headless stretch): start over at the next one.
void DrawableCache::Bound() {
    // With 100 objects the two queues may hold 4496 entries together. Reset empties `objects`, so
    // callers run this last and must not touch an ObjectInfo afterwards.
    if (pending.size() + dirty.size() > 4 * objects.size() + 4096) Reset();
}

void DrawableCache::Added(GameObject& o) {
    if (!seeded) return;
    ObjectInfo& info = objects[&o];
    info = ObjectInfo{};
    info.seq = nextSeq++;
    pending.push_back(&o);
    Bound();
}

void DrawableCache::Dirty(const GameObject& o, bool force) {
    if (!seeded) return;
    auto it = objects.find(&o);
    if (it == objects.end()) return;
    // A forced call strengthens an entry that is already queued, so an object needs one place in
    // the queue however often it changes.
    it->second.force = it->second.force || force;
    if (it->second.queued) return;
    it->second.queued = true;
    dirty.push_back(const_cast<GameObject*>(&o));
    Bound();
}

void DrawableCache::Removed(GameObject& o) {
    if (!seeded) return;
    auto it = objects.find(&o);
    if (it == objects.end()) return;
    // Entries hold bare pointers to the object and its component, so a removal must be reported
    // before a later frame could visit them. The queues may keep the address; Update looks it up
    // before using it.
    for (uint32_t slot : it->second.slots) Kill(slot);
    if (it->second.camera) std::erase_if(cameras, [&](const auto& c) { return c.second == &o; });
    objects.erase(it);
}

// A single component of an unlisted type, on the object or an ancestor, rules stillness out, since
// it might move the sprite. Types are compared exactly, so a class derived from a listed one does
// not count.
bool DrawableCache::IsStill(const GameObject& o) const {
    for (const GameObject* p = &o; p; p = p->parent())
        for (const auto& c : p->components())
            if (std::find(stillTypes.begin(), stillTypes.end(), std::type_index(typeid(*c))) ==
                stillTypes.end())
                return false;
    return true;
}

// Reuses a free slot or grows `entries` and `rankOf` together, as both are indexed by slot.
// Growing may move entries, so take a reference after this call, not before.
uint32_t DrawableCache::NewSlot() {
    uint32_t slot;
    if (!freeSlots.empty()) {
        slot = freeSlots.back();
        freeSlots.pop_back();
    } else {
        slot = static_cast<uint32_t>(entries.size());
        entries.emplace_back();
        rankOf.push_back(kNone);
    }
    entries[slot] = Entry{};
    rankOf[slot] = kNone;
    return slot;
}

void DrawableCache::Kill(uint32_t slot) {
    Entry& e = entries[slot];
    if (e.inGrid) Unfile(slot);
    if (e.inDynamicList) ++staleDynamic;
    e.dynamic = false;
    e.alive = false;
    e.item = DrawItem{};
    // The slot is not free yet: dynamicOrder may still list it, and a new entry there would bring
    // a different key into a sorted list. Update sweeps the list first and then frees it.
    deadSlots.push_back(slot);
}

// Brings an object's entries up to date: new components, and where each entry belongs.
void DrawableCache::Sync(GameObject& o, ObjectInfo& info, bool force) {
    const auto& comps = o.components();
    // `known` is the number of components seen by earlier calls, so a repeated call starts after
    // them and makes no entry twice.
    for (std::size_t i = info.known; i < comps.size(); ++i) {
        const Component* c = comps[i].get();
        if (const auto* d = dynamic_cast<const Drawable*>(c)) {
            uint32_t slot = NewSlot();
            Entry& e = entries[slot];
            e.component = c;
            e.drawable = d;
            e.object = &o;
            // Object first, then component: `seq` 3 and component 2 give 3 * 2^20 + 2 = 3145730.
            // The cap keeps a huge index out of the bits of `seq`.
            e.key = (info.seq << 20) | std::min<uint64_t>(i, 0xFFFFF);
            e.alive = true;
            // Exact type, because a derived class may draw something else; it then goes through
            // VisitOther. The casts to SpriteRenderer in this cache rest on this flag.
            e.sprite = typeid(*c) == typeid(SpriteRenderer);
            info.slots.push_back(slot);
        }
        if (!info.camera && dynamic_cast<const Camera*>(c)) {
            info.camera = true;
            // Inserted by `seq` and not appended, as an old object may gain a camera after newer
            // ones have theirs.
            auto at = std::upper_bound(cameras.begin(), cameras.end(), info.seq,
                                       [](uint64_t s, const auto& c2) { return s < c2.first; });
            cameras.insert(at, {info.seq, &o});
        }
    }
    info.known = comps.size();
    info.scanned = true;
    if (info.slots.empty()) return;
    const bool still = IsStill(o);
    for (uint32_t slot : info.slots) {
        Entry& e = entries[slot];
        bool placed = e.inGrid || e.dynamic;
        // A placed entry is left alone while its stillness is unchanged. A forced one is placed
        // again, because its box may have moved.
        if (placed && e.still == still && !force) continue;
        e.still = still;
        Place(slot, force);
    }
}

void DrawableCache::SyncTree(GameObject& o, bool force) {
    auto it = objects.find(&o);
    if (it != objects.end()) Sync(o, it->second, force);
    // Children follow, since their stillness and world position depend on their ancestors.
    for (GameObject* c : o.children()) SyncTree(*c, force);
}

// Files the entry in the grid or puts it on the every-frame list.
void DrawableCache::Place(uint32_t slot, bool force) {
    Entry& e = entries[slot];
    if (e.still && e.sprite) {
        // A filed entry's item is taken as current unless forced; an unfiled one is remade first
        // to have a box to file by.
        if (force || !e.inGrid) Remake(e);
        if (e.hasItem) {
            CellRange r;
            // A box from 1 to 31 both ways touches 16 by 16 cells, the 256 still allowed. One from
            // 1 to 33 touches 17 by 17 and goes to the every-frame list instead.
            if (CellsOf(e.min, e.max, r) && r.count() <= kMaxCellsPerItem) {
                SetDynamic(slot, false);
                if (!e.inGrid)
                    File(slot, r);
                else if (!(r == e.cells))
                    Move(slot, r);
                return;
            }
        } else if (e.inGrid) {
            return;  // draws nothing for now; stays where it was
        }
    }
    if (e.inGrid) Unfile(slot);
    SetDynamic(slot, true);
}

void DrawableCache::SetDynamic(uint32_t slot, bool on) {
    Entry& e = entries[slot];
    if (e.dynamic == on) return;
    e.dynamic = on;
    if (!on) {
        // The place in dynamicOrder stays until Update sweeps it; meanwhile Gather passes over it
        // by testing `dynamic`.
        ++staleDynamic;
        return;
    }
    if (e.inDynamicList) return;  // its old place is still there, and still right
    e.inDynamicList = true;
    // The greatest key goes on the end without a search. Otherwise the place is found by key, so
    // the list stays sorted for the merge in Gather.
    if (dynamicOrder.empty() || entries[dynamicOrder.back()].key < e.key) {
        dynamicOrder.push_back(slot);
        return;
    }
    auto at = std::upper_bound(dynamicOrder.begin(), dynamicOrder.end(), e.key,
                               [&](uint64_t k, uint32_t s) { return k < entries[s].key; });
    dynamicOrder.insert(at, slot);
}

void DrawableCache::AddToCells(uint32_t slot, const CellRange& r) {
    for (int32_t y = r.y0; y <= r.y1; ++y)
        for (int32_t x = r.x0; x <= r.x1; ++x) cells[CellKey(x, y)].push_back(slot);
}

void DrawableCache::RemoveFromCells(uint32_t slot, const CellRange& r) {
    for (int32_t y = r.y0; y <= r.y1; ++y)
        for (int32_t x = r.x0; x <= r.x1; ++x) {
            auto it = cells.find(CellKey(x, y));
            if (it == cells.end()) continue;
            auto& v = it->second;
            // Filling the gap from the back is enough: order inside a cell does not matter,
            // because Mark turns slots into ranks.
            auto at = std::find(v.begin(), v.end(), slot);
            if (at != v.end()) {
                *at = v.back();
                v.pop_back();
            }
            // Dropping empty cells keeps the map's size a fair measure for the choice made in
            // Mark.
            if (v.empty()) cells.erase(it);
        }
}

void DrawableCache::File(uint32_t slot, const CellRange& r) {
    Entry& e = entries[slot];
    e.inGrid = true;
    e.cells = r;
    AddToCells(slot, r);
    // stillOrder and stillKeys run in parallel, and rankOf leads back from a slot to its index in
    // them. The three must change together; the newest key just goes on the end.
    if (stillOrder.empty() || stillKeys.back() < e.key) {
        rankOf[slot] = static_cast<uint32_t>(stillOrder.size());
        stillOrder.push_back(slot);
        stillKeys.push_back(e.key);
        return;
    }
    // Holes keep their old keys, so stillKeys is still sorted for this search. Places from the
    // insertion point on shift by one, and their ranks are written again.
    auto at = std::upper_bound(stillKeys.begin(), stillKeys.end(), e.key);
    std::size_t pos = static_cast<std::size_t>(at - stillKeys.begin());
    stillKeys.insert(at, e.key);
    stillOrder.insert(stillOrder.begin() + static_cast<long>(pos), slot);
    for (std::size_t r2 = pos; r2 < stillOrder.size(); ++r2)
        if (stillOrder[r2] != kNone) rankOf[stillOrder[r2]] = static_cast<uint32_t>(r2);
}

// The key and so the rank stay the same; just the cells change. That is why Refiled can call this
// while Gather walks the ranks.
void DrawableCache::Move(uint32_t slot, const CellRange& r) {
    Entry& e = entries[slot];
    RemoveFromCells(slot, e.cells);
    e.cells = r;
    AddToCells(slot, r);
}

void DrawableCache::Unfile(uint32_t slot) {
    Entry& e = entries[slot];
    RemoveFromCells(slot, e.cells);
    // Leaves a hole, because closing it would shift the rank of each later entry. The slot must be
    // filed, or its rank is no valid index.
    stillOrder[rankOf[slot]] = kNone;
    rankOf[slot] = kNone;
    ++stillHoles;
    e.inGrid = false;
}

// Asks the renderer for its item again (out of any view).
void DrawableCache::Remake(Entry& e) {
    remade.ClearView();
    remade.Clear();
    e.drawable->Draw(remade);
    // The vectors are swapped there and back so that their memory is reused; both end up empty.
    remade.Swap(buffer);
    e.hasItem = buffer.size() == 1;  // a sprite renderer makes one item or none
    if (e.hasItem) {
        e.item = std::move(buffer[0]);
        // The item holds the layer as an index, so the name is kept beside it for VisitSprite to
        // compare.
        e.layerName = static_cast<const SpriteRenderer*>(e.component)->sortingLayer;
        // An item without world bounds counts as none, since it could be neither filed nor tested
        // against the view.
        e.hasItem = WorldBounds(e.item, e.min, e.max);
    }
    buffer.clear();
    remade.Swap(buffer);
}

// After a remake while drawing: a filed entry follows its new box now when it can; the
// next update sorts out the rest.
void DrawableCache::Refiled(uint32_t slot) {
    Entry& e = entries[slot];
    if (!e.hasItem) return;
    if (!e.inGrid) {
        // Placing it now would change the lists Gather is walking, so the slot waits for the next
        // Update.
        if (e.still) replace.push_back(slot);
        return;
    }
    CellRange r;
    if (!CellsOf(e.min, e.max, r) || r.count() > kMaxCellsPerItem)
        replace.push_back(slot);
    else if (!(r == e.cells))
        Move(slot, r);
}

void DrawableCache::Update() {
    for (GameObject* o : pending) {
        // The pointer may belong to an object removed since, so it is looked up before it is used.
        // If a new object has taken the same address, it stands in the queue twice, and `scanned`
        // stops the second run.
        auto it = objects.find(o);
        if (it != objects.end() && !it->second.scanned) Sync(*o, it->second, false);
    }
    pending.clear();
    // Slots killed since are skipped. They cannot belong to a new entry yet, because dead slots
    // are freed further down.
    for (uint32_t slot : replace)
        if (entries[slot].alive) Place(slot, false);
    replace.clear();
    for (std::size_t i = 0; i < dirty.size(); ++i) {
        auto it = objects.find(dirty[i]);
        if (it == objects.end()) continue;
        bool force = it->second.force;
        it->second.queued = it->second.force = false;
        SyncTree(*dirty[i], force);
    }
    dirty.clear();
    if (staleDynamic > 0) {
        std::erase_if(dynamicOrder, [&](uint32_t slot) {
            Entry& e = entries[slot];
            if (e.alive && e.dynamic) return false;
            e.inDynamicList = false;
            return true;
        });
        staleDynamic = 0;
    }
    // The lists no longer name the dead slots at this point, so they can be handed out again.
    freeSlots.insert(freeSlots.end(), deadSlots.begin(), deadSlots.end());
    deadSlots.clear();
    // 100 holes among 300 places are closed up, as 400 exceeds 300; among 500 they stay. The order
    // is kept, so the keys remain sorted, but ranks change and the checking round starts over.
    if (stillHoles > 64 && stillHoles * 4 > stillOrder.size()) {
        std::size_t w = 0;
        for (std::size_t r = 0; r < stillOrder.size(); ++r) {
            if (stillOrder[r] == kNone) continue;
            stillOrder[w] = stillOrder[r];
            stillKeys[w] = stillKeys[r];
            rankOf[stillOrder[w]] = static_cast<uint32_t>(w);
            ++w;
        }
        stillOrder.resize(w);
        stillKeys.resize(w);
        stillHoles = 0;
        nextCheck = 0;
    }
}

// As Camera::Main: the first camera of an object tagged MainCamera, else the first camera.
const Camera* DrawableCache::MainCamera() const {
    auto findable = [](const GameObject& o) {
        return !o.markedForRemoval() && o.activeInHierarchy();
    };
    // The list is in order of `seq`, so the first match belongs to the object added earliest.
    for (const auto& [seq, o] : cameras)
        if (findable(*o) && o->tag == "MainCamera")
            if (const Camera* c = o->GetComponent<Camera>()) return c;
    for (const auto& [seq, o] : cameras)
        if (findable(*o))
            if (const Camera* c = o->GetComponent<Camera>()) return c;
    return nullptr;
}

// A few filed sprites a frame are checked for moves made behind the renderer's back.
void DrawableCache::CheckSome() {
    // With 10000 places a full round takes 40 frames. Holes count towards the number as well.
    std::size_t n = std::min(kChecksPerFrame, stillOrder.size());
    for (std::size_t k = 0; k < n; ++k) {
        if (nextCheck >= stillOrder.size()) nextCheck = 0;
        uint32_t slot = stillOrder[nextCheck++];
        if (slot == kNone) continue;
        Entry& e = entries[slot];
        const auto& r = *static_cast<const SpriteRenderer*>(e.component);
        Placement at(*e.object);
        // Compares the picture and placement with the kept item. Other fields, such as the colour,
        // are compared in VisitSprite when the sprite is visited.
        if (r.sprite == e.item.sprite && e.item.position == Vec2{at.position.x, at.position.y} &&
            e.item.scale == Vec2{at.scale.x, at.scale.y} && e.item.rotation == at.rotation)
            continue;
        Remake(e);
        Refiled(slot);
    }
}

// Marks the ranks of the filed entries in cells the view touches; the lowest and highest.
void DrawableCache::Mark(const View& v, uint32_t& lo, uint32_t& hi) {
    lo = kNone;
    hi = 0;
    CellRange r;
    if (!CellsOf({v.center.x - v.halfWidth, v.center.y - v.halfHeight},
                 {v.center.x + v.halfWidth, v.center.y + v.halfHeight}, r))
        return;
    std::size_t words = (stillOrder.size() + 63) / 64;
    // New words start at zero and Gather clears each word it reads, so the marks need no wiping
    // here.
    if (marks.size() < words) marks.resize(words, 0);
    auto mark = [&](const std::vector<uint32_t>& cell) {
        for (uint32_t slot : cell) {
            uint32_t rank = rankOf[slot];
            // One bit per rank means that a sprite in four cells is still visited once, and in
            // rank order. Rank 70 sets bit 6 of word 1.
            marks[rank >> 6] |= uint64_t{1} << (rank & 63);
            lo = std::min(lo, rank);
            hi = std::max(hi, rank);
        }
    };
    // Looks up the view's cells or walks the filled ones, whichever are fewer. A view zoomed far
    // out would otherwise look up a great many empty cells.
    if (r.count() <= static_cast<int64_t>(cells.size())) {
        for (int32_t y = r.y0; y <= r.y1; ++y)
            for (int32_t x = r.x0; x <= r.x1; ++x) {
                auto it = cells.find(CellKey(x, y));
                if (it != cells.end()) mark(it->second);
            }
    } else {
        for (const auto& [key, cell] : cells) {
            auto x = static_cast<int32_t>(static_cast<uint32_t>(key >> 32));
            auto y = static_cast<int32_t>(static_cast<uint32_t>(key));
            if (x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1) mark(cell);
        }
    }
}

void DrawableCache::VisitSprite(uint32_t slot, Output& out) {
    Entry& e = entries[slot];
    const auto& r = *static_cast<const SpriteRenderer*>(e.component);
    if (!r.sprite || r.color.a <= 0) return;  // as the renderer itself: nothing to draw
    Placement at(*e.object);
    const DrawItem& it = e.item;
    // Present values are compared with the kept item, so a change nobody reported still shows when
    // the sprite is visited. `it` refers to the entry's own item and reads the new values after
    // Remake.
    if (!e.hasItem || it.sprite != r.sprite || it.position != Vec2{at.position.x, at.position.y} ||
        it.scale != Vec2{at.scale.x, at.scale.y} || it.rotation != at.rotation ||
        it.color != r.color || it.order != r.sortingOrder || it.textureOffset != r.textureOffset ||
        !SameName(e.layerName, r.sortingLayer)) {
        Remake(e);
        Refiled(slot);
        if (!e.hasItem) return;
    }
    if (!out.view) return;  // world items are not drawn without a camera
    // Cells are coarse, so a sprite from a touched cell may still lie outside the view; its exact
    // box decides.
    if (!out.view->Overlaps(e.min, e.max)) {
        // The renderer leaves out unturned pictures itself; others would be culled here.
        if (it.rotation != 0 || it.sprite->width <= 0) ++out.plan.culled;
        return;
    }
    // The index is taken before Put raises the count. The item is copied, not moved, because the
    // entry needs it for later frames.
    out.plan.world.push_back(static_cast<uint32_t>(out.n));
    worldKeys.push_back(SortKey(it));
    Put(out.plan.items, out.n, it);
}

void DrawableCache::VisitOther(const Entry& e, DrawList& scratch, Output& out) {
    e.drawable->Draw(scratch);
    scratch.Swap(buffer);
    for (DrawItem& it : buffer) Route(std::move(it), out);
    buffer.clear();
    scratch.Swap(buffer);
}

// Any item, as Arrange sorts it out.
void DrawableCache::Route(DrawItem&& it, Output& out) {
    // Screen items need neither camera, sort key nor culling. A world item whose bounds cannot be
    // worked out is kept instead of culled.
    if (it.screenSpace) {
        out.plan.screen.push_back(static_cast<uint32_t>(out.n));
    } else {
        if (!out.view) return;
        Vec2 mn, mx;
        if (WorldBounds(it, mn, mx) && !out.view->Overlaps(mn, mx)) {
            ++out.plan.culled;
            return;
        }
        out.plan.world.push_back(static_cast<uint32_t>(out.n));
        worldKeys.push_back(SortKey(it));
    }
    Put(out.plan.items, out.n, std::move(it));
}

void DrawableCache::Visit(uint32_t slot, DrawList& scratch, Output& out) {
    const Entry& e = entries[slot];
    const GameObject& o = *e.object;
    // Read afresh at each visit, so switching an object or component on or off needs no call to
    // Dirty.
    if (o.markedForRemoval() || !o.activeInHierarchy() || !e.component->enabled()) return;
    if (e.sprite)
        VisitSprite(slot, out);
    else
        VisitOther(e, scratch, out);
}

// The items of this frame's drawables, in scene order; returns how many there are.
std::size_t DrawableCache::Gather(const std::optional<View>& view, DrawList& scratch,
                                  FramePlan& plan) {
    // worldKeys runs parallel to plan.world, so the plan has to come in with empty index lists.
    worldKeys.clear();
    Output out{plan, 0, view};
    // Comes before Mark, so that a sprite found to have moved is already in its new cells when the
    // view's cells are read.
    CheckSome();
    uint32_t lo = kNone, hi = 0;
    // Without a camera the filed sprites have nothing to show, but the every-frame list is still
    // walked for its screen items.
    if (view && !stillOrder.empty()) Mark(*view, lo, hi);
    // Ranks 70 to 130 lie in words 1 and 2, so `w` starts at 1 and `wEnd` is 3.
    std::size_t w = lo == kNone ? 0 : lo >> 6, wEnd = lo == kNone ? 0 : (hi >> 6) + 1;
    uint64_t word = 0;
    auto nextStill = [&]() -> uint32_t {
        while (word == 0) {
            if (w >= wEnd) return kNone;
            word = marks[w];
            marks[w++] = 0;
        }
        auto rank =
            static_cast<uint32_t>((w - 1) * 64 + static_cast<std::size_t>(std::countr_zero(word)));
        // Clears the lowest set bit: binary 1100 leaves 1000, and the next call finds the next
        // rank.
        word &= word - 1;
        return stillOrder[rank];
    };
    uint32_t still = nextStill();
    std::size_t d = 0;
    for (;;) {
        uint32_t dyn = d < dynamicOrder.size() ? dynamicOrder[d] : kNone;
        if (dyn == kNone && still == kNone) break;
        // Both sequences rise by key, so taking the smaller one each time yields scene order.
        if (still == kNone || (dyn != kNone && entries[dyn].key < entries[still].key)) {
            ++d;
            if (entries[dyn].dynamic) Visit(dyn, scratch, out);
        } else {
            Visit(still, scratch, out);
            still = nextStill();
        }
    }
    return out.n;
}

// Sorts by worldKeys, where entry i belongs to world[i] as Gather left it; equal keys keep their
// scene order. The keys are not rearranged, so call this once per Gather.
void DrawableCache::SortWorld(std::vector<uint32_t>& world) {
    const std::size_t n = world.size();
    if (n < 2) return;
    // Few distinct (layer, order) pairs in practice: deal them out by count.
    groups.clear();
    groupOf.resize(n);
    uint64_t last = worldKeys[0];
    uint32_t lastGroup = 0;
    groups.push_back(last);
    for (std::size_t i = 0; i < n; ++i) {
        if (worldKeys[i] != last) {
            last = worldKeys[i];
            auto it = std::find(groups.begin(), groups.end(), last);
            if (it == groups.end()) {
                // The 65th distinct key ends the counting, as the linear search in `groups` would
                // grow too slow. `world` is still untouched here.
                if (groups.size() == kMaxGroups) return SortWorldByMerging(world);
                groups.push_back(last);
                it = groups.end() - 1;
            }
            lastGroup = static_cast<uint32_t>(it - groups.begin());
        }
        groupOf[i] = lastGroup;
    }
    if (groups.size() == 1) return;
    sorted.resize(groups.size());
    for (uint32_t g = 0; g < sorted.size(); ++g) sorted[g] = g;
    std::sort(sorted.begin(), sorted.end(),
              [&](uint32_t a, uint32_t b) { return groups[a] < groups[b]; });
    groupRank.resize(groups.size());
    for (uint32_t r = 0; r < sorted.size(); ++r) groupRank[sorted[r]] = r;
    // For keys 5, 3, 5 the groups 5 and 3 get ranks 1 and 0, and groupStart becomes 0, 1, 3. The
    // second index goes to place 0, the others to 1 and 2.
    groupStart.assign(groups.size() + 1, 0);
    for (std::size_t i = 0; i < n; ++i) ++groupStart[groupRank[groupOf[i]] + 1];
    for (std::size_t r = 1; r < groupStart.size(); ++r) groupStart[r] += groupStart[r - 1];
    sorted.resize(n);
    for (std::size_t i = 0; i < n; ++i) sorted[groupStart[groupRank[groupOf[i]]]++] = world[i];
    world.swap(sorted);
}

// Pairs each index with its key, so that sorting moves both together. The sort must be stable, or
// items with equal keys would lose their scene order.
void DrawableCache::SortWorldByMerging(std::vector<uint32_t>& world) {
    std::vector<std::pair<uint64_t, uint32_t>> pairs(world.size());
    for (std::size_t i = 0; i < world.size(); ++i) pairs[i] = {worldKeys[i], world[i]};
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < world.size(); ++i) world[i] = pairs[i].second;
}

}  // namespace kelp
