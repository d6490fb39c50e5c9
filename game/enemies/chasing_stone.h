#pragma once
// A stone that flies, at a speed drawn at start, straight at where the player was when it
// started. It never turns or stops; its contact damage removes it.
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"

namespace kelp {

class Player;

class ChasingStone : public Component {
  public:
    Ref<Player> player;
    float speedMin = 2;
    float speedMax = 3;
    float speed = 0;
    /// Unit direction to the player at start (zero when they were on top of each other).
    Vec2 direction{};

    void Start() override;
    void Update() override;

    static void Register(Registry& r);
};

}  // namespace kelp
