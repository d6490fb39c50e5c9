/*
 * Fixes a direction and a speed once in Start, then moves by them each frame in Update without
 * looking at the player again.
 */
#include "game/enemies/chasing_stone.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "game/flow/game_context.h"
#include "game/movement/player.h"

namespace kelp {

void ChasingStone::Start() {
    player = engine().FindObjectOfType<Player>();
    direction = {};
    if (Player* p = player.get()) {
        const Vec2 d = p->transform().position().xy() - transform().position().xy();
        const float length = d.Length();
        // Nearly equal positions would divide by almost zero; the direction then stays zero and
        // the stone hangs in place.
        if (length >= 0.00001f) direction = d / length;
    }
    speed = GameplayRandom(engine()).Range(speedMin, speedMax);
}

void ChasingStone::Update() {
    // In its own axes, as turned.
    const Vec2 d = direction * (speed * engine().time().deltaTime);
    // Rotates the step by the object's angle: at 90 degrees, (1, 0) becomes (0, 1).
    const float r = transform().rotation() * kDegToRad;
    const float c = std::cos(r), s = std::sin(r);
    Vec3 p = transform().position();
    p.x += d.x * c - d.y * s;
    p.y += d.x * s + d.y * c;
    transform().SetPosition(p);
}

void ChasingStone::Register(Registry& r) {
    r.Register<ChasingStone>("ChasingStone")
        .field("speedMin", &ChasingStone::speedMin)
        .field("speedMax", &ChasingStone::speedMax);
}

}  // namespace kelp
