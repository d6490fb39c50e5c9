#pragma once
// Internal to engine/physics (and its benchmarks): the Box2D side of PhysicsWorld. Game code
// never includes this header.
#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/polygon_tools.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/physics/spring_joint2d.h"

namespace kelp {

struct BodyRecord;

/// One collider in the world: its fixtures and, for closed loops, the outline index and the
/// marker fixture (a sensor box around the loop that lets queries find its inside).
struct ColliderState {
    Collider* collider = nullptr;
    BodyRecord* record = nullptr;
    uint64_t id = 0;
    std::vector<b2Fixture*> fixtures;
    b2Fixture* marker = nullptr;
    LayerMask layerBit = 0;  // of the object's layer, as last synced
    bool trigger = false;
    polygon::LoopIndex loop;            // body space; empty unless a loop
    std::size_t triggerSlot = kNoSlot;  // in PhysicsWorldImpl::triggers_ while a trigger
    std::vector<uint64_t> partners;     // colliders it has trigger pairs with
    uint64_t foundBy = 0;               // the last query that found it (see QueryStamp)

    static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
};

/// The Box2D body of one object and what lives on it.
struct BodyRecord {
    GameObject* object = nullptr;
    b2Body* body = nullptr;
    Rigidbody2D* rb = nullptr;
    std::vector<std::unique_ptr<ColliderState>> colliders;
    // The transform as last synced.
    Vec3 position{};
    float rotation = 0;
    Vec3 scale{1, 1, 1};
    LayerMask layerBit = 0;  // of the object's layer, as last synced
    int64_t createdFrame = 0;
    bool everMoved = false;
    bool settled = false;  // level geometry that nothing but a full sync needs to look at
    bool massDirty = true;
    bool badPoseLogged = false;
    float appliedMass = -1;
    int64_t proxies = 0;   // broad-phase proxies of its fixtures
    std::size_t slot = 0;  // in PhysicsWorldImpl::all_
};

struct JointState {
    SpringJoint2D* spring = nullptr;
    b2DistanceJoint* joint = nullptr;
    Rigidbody2D* connectedWith = nullptr;
    Vec2 anchorUsed{}, connectedAnchorUsed{};
    bool collideUsed = false;
    bool errorLogged = false;
};

struct TriggerPair {
    uint64_t a = 0, b = 0;  // collider ids, a < b
    Ref<Collider> ca, cb;
    // Which side has heard the enter: only those hear stays and the exit.
    bool heardA = false, heardB = false;
    bool ended = false;  // a side left since the step that found it; gone at the next step
};

enum class TriggerEvent { Enter, Stay, Exit };

class PhysicsWorldImpl final : public b2DestructionListener, public b2ContactFilter {
  public:
    PhysicsWorldImpl(PhysicsWorld& owner, Engine& engine);
    ~PhysicsWorldImpl() override;

    // Components joining and leaving.
    void AttachCollider(Collider& c);
    void DetachCollider(Collider& c, bool callbacks);
    void AttachBody(Rigidbody2D& rb);
    void DetachBody(Rigidbody2D& rb);
    void AttachJoint(SpringJoint2D& j);
    void DetachJoint(SpringJoint2D& j);

    // Keeping Box2D at the transforms.
    /// Before a query on the layers of `mask`: the pose and layer of every collider that may
    /// have moved and is on those layers now, or was at the last sync.
    void SyncForQuery(LayerMask mask);
    void FullSync(bool beforeStep);
    void Step(float dt);

    // Queries (callers have synced).
    RaycastHit Raycast(Vec2 origin, Vec2 direction, float distance, LayerMask mask);
    void RaycastAll(Vec2 origin, Vec2 direction, float distance, LayerMask mask,
                    std::vector<RaycastHit>& out);
    void OverlapCircle(Vec2 center, float radius, LayerMask mask, std::vector<Collider*>& out);
    void OverlapPoint(Vec2 p, LayerMask mask, std::vector<Collider*>& out);
    bool Contains(const ColliderState& cs, b2Vec2 worldPoint) const;

    static ColliderState* StateOf(b2Fixture* f) {
        return reinterpret_cast<ColliderState*>(f->GetUserData().pointer);
    }
    /// A new mark for one query's finds: a collider already found carries it in `foundBy`.
    uint64_t QueryStamp() const { return ++queryStamp_; }

    b2World& world() { return world_; }
    const b2BroadPhase& broadPhase() const { return world_.GetContactManager().m_broadPhase; }
    Engine& engine() { return engine_; }
    bool queriesHitTriggers() const { return owner_.queriesHitTriggers; }

    // b2DestructionListener
    void SayGoodbye(b2Joint* joint) override;
    void SayGoodbye(b2Fixture*) override {}
    // b2ContactFilter: markers and triggers make no contacts; triggers are found by overlap.
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;

  private:
    friend class FixtureBuilder;
    BodyRecord* RecordOf(const GameObject& o) const;
    BodyRecord& RecordFor(GameObject& o);
    void MaybeRemoveRecord(BodyRecord& r);
    /// Drops a record whose body is gone.
    void ForgetRecord(BodyRecord& r);
    void BuildFixtures(ColliderState& cs);
    void DestroyFixtures(ColliderState& cs);
    /// Takes every collider of `r` and its body out together (the record goes with them).
    void DetachAll(BodyRecord& r, bool callbacks);
    /// Before `proxies` broad-phase proxies are destroyed.
    void BeforeDestroying(int64_t proxies);
    static int64_t ProxiesOf(const ColliderState& cs);
    /// Before a fixture of many proxies (at `pts`, in the body space of `r`) goes in: takes
    /// the static bodies of few proxies whose leaves would be big beside the new ones out of
    /// the broad-phase, and returns them for PutBack once it is in. Box2D's tree, built a leaf
    /// at a time, grows badly around a big leaf that is already there (a level's bounds), and
    /// every later query and step pays for it.
    std::vector<b2Body*> ClearWayFor(const BodyRecord& r, const std::vector<Vec2>& pts);
    void PutBack(const std::vector<b2Body*>& bodies);
    /// Counts the proxies of a body that Box2D has just moved or touched.
    void NoteMoved(const BodyRecord& r);
    /// Pose and layer always; with `full` also the shape fields (rebuilding what changed) and,
    /// before a step, the body's settings.
    void SyncRecord(BodyRecord& r, bool full, bool beforeStep);
    void SyncBodyParams(BodyRecord& r);
    void UpdateMass(BodyRecord& r);
    void SyncJoints();
    void WriteBack();
    void UpdateTriggers();
    /// Sends the event to every component of `self`'s object.
    void Send(TriggerEvent e, Collider& self, Collider& other);
    /// Enter or stay of one pair, side by side, looking the pair up again after each side.
    void SendBoth(TriggerEvent e, uint64_t a, uint64_t b);
    void SendExits(TriggerPair& p);
    std::vector<TriggerPair>::iterator FindPair(uint64_t a, uint64_t b);
    /// Ends the pairs of `cs` (in their order) and returns them for their exits.
    std::vector<TriggerPair> EndPairsOf(const std::vector<ColliderState*>& states);
    void SetTrigger(ColliderState& cs, bool on);
    void RebuildWatch();

    PhysicsWorld& owner_;
    Engine& engine_;
    b2World world_;
    b2Body* ground_ = nullptr;  // static body at the origin for springs tied to the world
    std::unordered_map<const GameObject*, std::unique_ptr<BodyRecord>> records_;
    std::vector<BodyRecord*> all_;  // creation order, with null where records went
    std::size_t allGone_ = 0;       // nulls in all_
    // Records that may move, looked at before queries on their layers. The object pointer sits
    // beside the record so that the scan for layers reads one object per entry.
    struct Watched {
        BodyRecord* record;
        const GameObject* object;
    };
    std::vector<Watched> watch_;
    // Records created this frame, synced before every query: moves in their first frame place
    // them and do not count as moving (see BodyRecord::everMoved).
    std::vector<BodyRecord*> fresh_;
    int64_t watchFrame_ = -1;  // frame the two lists were sorted in
    bool watchDirty_ = true;
    std::vector<ColliderState*> triggers_;
    std::vector<TriggerPair> pairs_;  // sorted by (a, b)
    mutable uint64_t queryStamp_ = 0;
    std::vector<std::unique_ptr<JointState>> joints_;
    uint64_t nextColliderId_ = 1;
    int64_t lastFullSync_ = -1;
    // Box2D's buffer of proxies made or moved since the last step (as counted here, at most),
    // and what destroying proxies has cost in scans of it since it was last emptied.
    int64_t moved_ = 0;
    int64_t movedScans_ = 0;
    static constexpr int64_t kMovedScanBudget = int64_t{1} << 22;
    static constexpr std::size_t kManyProxies = 4096;
    static constexpr std::size_t kManyColliders = 64;
    static constexpr int64_t kFewProxies = 8;
};

/// The Box2D world behind `world`, for benchmarks that compare against raw Box2D.
inline b2World& Box2DWorld(PhysicsWorld& world) {
    return world.impl().world();
}

}  // namespace kelp
