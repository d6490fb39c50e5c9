/*
 * Moves a platform along its waypoints and passes the motion on to the characters touching it.
 * Update takes a displacement from the path, casts rays from the platform's sides to list
 * passengers, moves those due first, shifts the platform and then moves the rest. The list lasts
 * one update, while Controller2D lookups stay cached between frames. Start must run first, since
 * it prepares the rays and the world waypoints.
 */
#include "game/movement/platform_controller.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace kelp {

PlatformController::PlatformController(const PlatformController& o)
    : RaycastController(o), WaypointPath(o), passengerMask(o.passengerMask) {}

void PlatformController::Start() {
    RaycastController::Start();
    PlaceWaypoints(transform().position(), gameObject());
}

void PlatformController::Update() {
    bool carries = Box() != nullptr;  // without a box the platform only moves
    // The rays have to start from where the platform stands before this frame's move, because the
    // pushes are measured from there.
    if (carries) UpdateRaycastOrigins();
    Vec3 velocity = CalculatePlatformMovement();
    if (carries) {
        CalculatePassengerMovement(velocity);
        // Lifted and pushed passengers clear the space before the solid platform enters it; riders
        // going down or sideways follow once it has made room.
        MovePassengers(true);
    }
    transform().SetPosition(transform().position() + velocity);
    if (carries) MovePassengers(false);
}

Vec3 PlatformController::CalculatePlatformMovement() {
    return StepAlong(engine().time().time, engine().time().deltaTime, transform().position(),
                     gameObject());
}

void PlatformController::AddPassenger(const RaycastHit& hit, Vec3 velocity, bool standingOnPlatform,
                                      bool moveBeforePlatform) {
    // Each passenger moves once a frame, by the first pass that finds it.
    if (!hit || hit.distance == 0) return;
    const GameObject* o = hit.gameObject();
    // Several rays often hit the same body; insert then reports false and the first entry stands.
    // A rider listed by the vertical pass is therefore not pushed again by the sideways pass.
    if (!movedPassengers_.insert(o).second) return;
    passengerMovement.push_back(
        {hit.transform(), velocity, standingOnPlatform, moveBeforePlatform});
}

void PlatformController::CalculatePassengerMovement(Vec3 velocity) {
    movedPassengers_.clear();
    passengerMovement.clear();
    const float directionX = Sign(velocity.x);
    const float directionY = Sign(velocity.y);
    PhysicsWorld& w = world();

    // Moving vertically: riders when going up, whoever is below when going down.
    if (velocity.y != 0) {
        // The skin is added because hit distances include it: the gap to a body is hit.distance -
        // skinWidth.
        float rayLength = std::abs(velocity.y) + skinWidth;
        for (int i = 0; i < verticalRayCount; ++i) {
            Vec2 rayOrigin = directionY == -1 ? raycastOrigins.bottomLeft : raycastOrigins.topLeft;
            rayOrigin += Vec2{verticalRaySpacing * static_cast<float>(i), 0};
            RaycastHit hit = w.Raycast(rayOrigin, {0, directionY}, rayLength, passengerMask);
            if (!hit) continue;
            // Only riders lifted from below are also carried sideways; a body pressed down from
            // above is not.
            float pushX = directionY == 1 ? velocity.x : 0;
            // The platform first closes the gap and pushes only for the rest. With a skin of
            // 0.015, a rise of 0.2 and a hit at 0.065, the gap is 0.05 and the push 0.15.
            float pushY = velocity.y - (hit.distance - skinWidth) * directionY;
            AddPassenger(hit, {pushX, pushY, 0}, directionY == 1, true);
        }
    }

    // Moving sideways: whoever is in the way is pushed by the remaining distance.
    if (velocity.x != 0) {
        float rayLength = std::abs(velocity.x) + skinWidth;
        for (int i = 0; i < horizontalRayCount; ++i) {
            Vec2 rayOrigin =
                directionX == -1 ? raycastOrigins.bottomLeft : raycastOrigins.bottomRight;
            rayOrigin += Vec2{0, horizontalRaySpacing * static_cast<float>(i)};
            RaycastHit hit = w.Raycast(rayOrigin, {directionX, 0}, rayLength, passengerMask);
            if (!hit) continue;
            // The same sum sideways: a step of 0.3 with a hit at 0.115 and a skin of 0.015 pushes
            // by 0.2.
            float pushX = velocity.x - (hit.distance - skinWidth) * directionX;
            float pushY = -skinWidth;
            AddPassenger(hit, {pushX, pushY, 0}, false, true);
        }
    }

    // Riders on top of a platform moving down or purely sideways go with it afterwards.
    if (directionY == -1 || (velocity.y == 0 && velocity.x != 0)) {
        // The platform is not closing in on these riders, so the ray only has to cross the skin
        // and one more skin width above the top.
        float rayLength = skinWidth * 2;
        for (int i = 0; i < verticalRayCount; ++i) {
            Vec2 rayOrigin =
                raycastOrigins.topLeft + Vec2{verticalRaySpacing * static_cast<float>(i), 0};
            RaycastHit hit = w.Raycast(rayOrigin, {0, 1}, rayLength, passengerMask);
            if (!hit) continue;
            AddPassenger(hit, {velocity.x, velocity.y, 0}, true, false);
        }
    }
}

void PlatformController::MovePassengers(bool beforeMovePlatform) {
    for (std::size_t i = 0; i < passengerMovement.size(); ++i) {
        const PassengerMovement p =
            passengerMovement[i];  // a move may not touch the list, but be safe
        GameObject& o = p.transform->gameObject();
        // An address can be reused after an object is removed, so the key alone proves nothing;
        // the stored reference must also lead to this object.
        auto it = passengerDictionary.find(&o);
        if (it == passengerDictionary.end() || it->second.object.get() != &o) {
            // First sight of this passenger (or a new object where a removed one was).
            Passenger entry{&o, o.GetComponent<Controller2D>()};
            // The entry is stored even without a mover, so the error is logged once per passenger
            // and not on each frame.
            if (!entry.mover)
                log::Error(
                    "\"{}\" is on a passenger layer of platform \"{}\" but has no "
                    "Controller2D; the platform passes it by",
                    o.name, gameObject().name);
            it = passengerDictionary.insert_or_assign(&o, entry).first;
        }
        if (p.moveBeforePlatform != beforeMovePlatform) continue;
        if (Controller2D* mover = it->second.mover.get())
            mover->Move(p.velocity, p.standingOnPlatform);
    }
}

void PlatformController::Register(Registry& r) {
    if (!r.Find("RaycastController")) RaycastController::Register(r);
    r.Register<PlatformController, RaycastController>("PlatformController")
        .maskField("passengerMask", &PlatformController::passengerMask)
        .field("localWaypoints", &PlatformController::localWaypoints)
        .field("speed", &PlatformController::speed)
        .field("cyclic", &PlatformController::cyclic)
        .field("waitTime", &PlatformController::waitTime)
        .field("easeAmount", &PlatformController::easeAmount)
        .field("fromWaypointIndex", &PlatformController::fromWaypointIndex)
        .field("percentBetweenWaypoints", &PlatformController::percentBetweenWaypoints)
        .field("nextMoveTime", &PlatformController::nextMoveTime);
}

}  // namespace kelp
