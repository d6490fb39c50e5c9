#pragma once
// Moves the level's camera after the player. The level flow switches following on and off.
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class CameraFollow : public Component {
public:
    /// The camera follows only while true.
    bool isFollowing = false;

    static void Register(Registry& r) { r.Register<CameraFollow>("CameraFollow"); }
};

}  // namespace kelp
