#pragma once
// A solid platform moving along waypoints that carries the characters on it and pushes those in
// its way, through each passenger's own Controller2D: some before the platform moves, some
// after.
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/layers.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "game/movement/controller2d.h"
#include "game/movement/raycast_controller.h"
#include "game/movement/waypoint_path.h"

namespace kelp {

struct PassengerMovement {
    Transform* transform = nullptr;   // the passenger's object
    Vec3 velocity{};                  // the displacement to apply
    bool standingOnPlatform = false;  // passed to the passenger's move
    bool moveBeforePlatform = false;  // else after the platform moved
};

class PlatformController : public RaycastController, public WaypointPath {
  public:
    /// Layers of objects that ride or are pushed; each of them carries a Controller2D.
    LayerMask passengerMask = 0;
    std::vector<PassengerMovement> passengerMovement;  // rebuilt every frame
    /// Mover lookups, once per passenger; never cleared.
    struct Passenger {
        Ref<GameObject> object;
        Ref<Controller2D> mover;
    };
    std::unordered_map<const GameObject*, Passenger> passengerDictionary;

    PlatformController() = default;
    PlatformController(const PlatformController& o);  // a copy starts with no passengers

    /// Ray spacing, then the waypoints in world space.
    void Start() override;
    void Update() override;

    /// This frame's displacement; advances the path.
    Vec3 CalculatePlatformMovement();
    /// Fills passengerMovement for a platform displacement.
    void CalculatePassengerMovement(Vec3 velocity);
    /// Moves the passengers whose entries match `beforeMovePlatform`.
    void MovePassengers(bool beforeMovePlatform);

    static void Register(Registry& r);

  private:
    void AddPassenger(const RaycastHit& hit, Vec3 velocity, bool standingOnPlatform,
                      bool moveBeforePlatform);
    std::unordered_set<const GameObject*> movedPassengers_;
};

}  // namespace kelp
