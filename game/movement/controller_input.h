#pragma once
// The bridge from the on-screen touch buttons to the player: each handler forwards to the
// player's operation of the same name while play is on.
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class Player;

class ControllerInput : public Component {
  public:
    Ref<GameObject> rangeAttack;
    Ref<kelp::Player> Player;

    void Start() override;
    void Update() override;
    void MoveLeft();
    void MoveRight();
    void FallDown();
    void StopMove();
    void Jump();
    void JumpOff();
    void MeleeAttack();
    void RangeAttack();
    static void Register(Registry& r);

  private:
    kelp::Player* Playing() const;
};

}  // namespace kelp
