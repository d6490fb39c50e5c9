/*
 * Start works out the turn that points the fish along its attack direction; Attack applies it and
 * starts a routine that waits, frees the body and pushes it. A hit goes through Dead, which pays
 * the points and turns the colliders off but leaves the object active. A respawn puts back
 * position, rotation and colliders, not the body's kinematic state.
 */
#include "game/enemies/monster_fish.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody2d.h"
#include "game/flow/game_manager.h"
#include "game/flow/sound_manager.h"

namespace kelp {
namespace {

/// The unsigned angle between two vectors, 0 to 180 degrees; 0 when either is zero.
float AngleBetween(Vec2 a, Vec2 b) {
    const float la = a.Length(), lb = b.Length();
    if (la == 0 || lb == 0) return 0;
    // Rounding can carry the quotient just past 1 or -1, where acos would give NaN.
    const float c = std::clamp(a.Dot(b) / (la * lb), -1.0f, 1.0f);
    return std::acos(c) / kDegToRad;
}

void SetCollidersEnabled(GameObject& o, bool on) {
    for (BoxCollider2D* box : o.GetComponents<BoxCollider2D>()) box->SetEnabled(on);
    for (CircleCollider2D* circle : o.GetComponents<CircleCollider2D>()) circle->SetEnabled(on);
}

}  // namespace

void MonsterFish::Start() {
    rig = GetComponent<Rigidbody2D>();
    if (!rig)
        log::Error("Level data error: monster fish \"{}\" has no Rigidbody2D", gameObject().name);
    oldPosition = transform().position();
    // For Attackdirection (0, 1) the angle is 90, so rotation is -90, which turns the fish's -x
    // side straight up.
    rotation = -AngleBetween(Attackdirection, Vec2{-1, 0});
}

void MonsterFish::Attack() {
    transform().localRotation += rotation;
    StartRoutine(WaitAndAttack(delayAttack));
}

Routine MonsterFish::WaitAndAttack(float delay) {
    co_await WaitSeconds{delay};
    SoundManager::PlaySfx(engine(), soundAttack);
    if (!rig) co_return;
    // Comes before AddForce, since a kinematic body does not respond to forces.
    rig->isKinematic = false;
    // Forward is its own -x axis, as turned.
    const float r = transform().rotation() * kDegToRad;
    // At a rotation of -90 and a force of 750 this is about (0, 750), straight up.
    rig->AddForce(Vec2{-AttackForce * std::cos(r), -AttackForce * std::sin(r)});
}

void MonsterFish::TakeDamage(float, Vec2, GameObject*) {
    Dead();
}

void MonsterFish::Dead() {
    SoundManager::PlaySfx(engine(), soundDead);
    if (GameManager* gm = GameManager::Instance(engine())) gm->AddPoint(scoreRewarded);
    if (deadFx) engine().Spawn(deadFx, transform().position());
    if (rig) rig->velocity = {0, 0};
    // Keeps further contacts from hitting it and paying the points twice.
    SetCollidersEnabled(gameObject(), false);
}

void MonsterFish::OnPlayerRespawnInThisCheckPoint(CheckPoint&, IHero&) {
    transform().SetPosition(oldPosition);
    // Clears the turn that Attack added to the rotation.
    transform().SetRotation(0);
    gameObject().SetActive(true);
    SetCollidersEnabled(gameObject(), true);
}

void MonsterFish::Register(Registry& r) {
    r.Register<MonsterFish>("MonsterFish")
        .field("Attackdirection", &MonsterFish::Attackdirection)
        .field("AttackForce", &MonsterFish::AttackForce)
        .field("delayAttack", &MonsterFish::delayAttack)
        .field("soundAttack", &MonsterFish::soundAttack)
        .field("soundDead", &MonsterFish::soundDead)
        .field("deadFx", &MonsterFish::deadFx)
        .field("scoreRewarded", &MonsterFish::scoreRewarded)
        .op("Attack", &MonsterFish::Attack)
        .op("Dead", &MonsterFish::Dead);
}

}  // namespace kelp
