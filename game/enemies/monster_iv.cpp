/*
 * Draws the line each frame, and moves the monster between hanging, dead and restored. Awake and
 * Start find the line, spring and body, each of which may be absent, so later steps test them
 * first. Start also saves the position and settles the upper end of the line, which both the
 * spring's anchor and the drawing use. Dead turns off colliders, spring and line; the respawn
 * callback turns the same things on again and makes the body kinematic.
 */
#include "game/enemies/monster_iv.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/physics/spring_joint2d.h"
#include "engine/render/line_renderer.h"
#include "game/flow/game_manager.h"
#include "game/flow/sound_manager.h"

namespace kelp {
namespace {

void SetCollidersEnabled(GameObject& o, bool on) {
    for (BoxCollider2D* box : o.GetComponents<BoxCollider2D>()) box->SetEnabled(on);
    for (CircleCollider2D* circle : o.GetComponents<CircleCollider2D>()) circle->SetEnabled(on);
}

}  // namespace

void MonsterIV::Awake() {
    line = GetComponent<LineRenderer>();
    springJoint = GetComponent<SpringJoint2D>();
    rig = GetComponent<Rigidbody2D>();
}

void MonsterIV::Start() {
    line = GetComponent<LineRenderer>();
    springJoint = GetComponent<SpringJoint2D>();
    rig = GetComponent<Rigidbody2D>();
    oldPosition = transform().position();
    if (!linePoint)
        if (GameObject* group = gameObject().parent()) linePoint = group->FindChild("Line Point");
    if (!linePoint)
        log::Error("Level data error: hanging monster \"{}\" has no linePoint", gameObject().name);
    if (!rig)
        log::Error("Level data error: hanging monster \"{}\" has no Rigidbody2D",
                   gameObject().name);
    // A spring that already has a connected body keeps its own anchor.
    if (springJoint && !springJoint->connectedBody && linePoint) {
        const Vec3 p = linePoint->transform().position();
        springJoint->connectedAnchor = {p.x, p.y};
    }
    // Update writes points 0 and 1, so both must exist; a longer line keeps its points.
    if (line && line->points.size() < 2) line->points.resize(2);
}

void MonsterIV::Update() {
    if (!line) return;
    // Without a linePoint the first end keeps its last position while the other still follows the
    // monster.
    if (GameObject* from = linePoint.get()) line->SetPosition(0, from->transform().position().xy());
    line->SetPosition(1, transform().position().xy());
}

void MonsterIV::TakeDamage(float, Vec2, GameObject*) {
    Dead();
}

void MonsterIV::Dead() {
    SoundManager::PlaySfx(engine(), soundDead);
    if (GameManager* gm = GameManager::Instance(engine())) gm->AddPoint(scoreRewarded);
    if (deadFx) engine().Spawn(deadFx, transform().position());
    SetCollidersEnabled(gameObject(), false);
    if (springJoint) springJoint->SetEnabled(false);
    if (line) line->SetEnabled(false);
    if (rig) {
        // Cleared first, so the upward push of 300 starts from rest whatever the swing was.
        rig->velocity = {0, 0};
        rig->AddForce({0, 300});
    }
}

void MonsterIV::OnPlayerRespawnInThisCheckPoint(CheckPoint&, IHero&) {
    transform().SetPosition(oldPosition);
    transform().SetRotation(0);
    gameObject().SetActive(true);
    SetCollidersEnabled(gameObject(), true);
    if (springJoint) springJoint->SetEnabled(true);
    if (line) line->SetEnabled(true);
    if (rig) {
        rig->isKinematic = true;
        // A kinematic body keeps moving at its speed: the swing or the fall must not carry on.
        rig->velocity = {0, 0};
        rig->angularVelocity = 0;
    }
}

void MonsterIV::Register(Registry& r) {
    r.Register<MonsterIV>("MonsterIV")
        .field("soundDead", &MonsterIV::soundDead)
        .field("deadFx", &MonsterIV::deadFx)
        .field("scoreRewarded", &MonsterIV::scoreRewarded)
        .field("linePoint", &MonsterIV::linePoint)
        .op("Dead", &MonsterIV::Dead);
}

}  // namespace kelp
