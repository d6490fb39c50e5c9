/*
 * Latches a flag when the player enters, then moves the gate from Update until it stands on the
 * target.
 */
#include "game/enemies/close_gate_boss.h"

#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "game/enemies/boss_rules.h"
#include "game/movement/player.h"

namespace kelp {

void CloseGateBoss::OnTriggerEnter(Collider& other) {
    // Only ever set, so leaving the trigger does not stop the gate.
    if (other.gameObject().GetComponent<Player>()) close = true;
}

void CloseGateBoss::Update() {
    if (!close) return;
    GameObject* gate = TheGate.get();
    GameObject* target = targetPos.get();
    // Checked every frame. A gate 2.5 units away arrives in three frames: 1, 1 and 0.5.
    if (!gate || !target) return;
    // One unit a frame whatever the frame's length.
    gate->transform().SetPosition(
        MoveTowardInPlane(gate->transform().position(), target->transform().position(), 1.0f));
}

void CloseGateBoss::Register(Registry& r) {
    r.Register<CloseGateBoss>("CloseGateBoss")
        .field("close", &CloseGateBoss::close)
        .field("TheGate", &CloseGateBoss::TheGate)
        .field("targetPos", &CloseGateBoss::targetPos);
}

}  // namespace kelp
