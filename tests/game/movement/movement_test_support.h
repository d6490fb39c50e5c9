#pragma once
// Scenes for the mover and the platforms: an engine with the physics and movement types, level
// geometry on "Ground", characters on "Player" moved once per frame after all updates (as the
// player moves), and platforms on "Platform".
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_types.h"
#include "engine/physics/physics_world.h"
#include "game/movement/controller2d.h"
#include "game/movement/path_definition.h"
#include "game/movement/platform_controller.h"
#include "game/movement/raycast_controller.h"
#include "game/movement/simple_pathed_moving.h"

namespace kelp::test {

constexpr int kGround = 8;
constexpr int kPlayer = 9;
constexpr int kPlatform = 11;
constexpr LayerMask kSolid = (1u << kGround) | (1u << kPlatform);

/// Calls Move once per frame in the after-update phase with the queued displacement.
struct MoveDriver : Component {
    Controller2D* mover = nullptr;
    std::optional<Vec3> velocity;  // one frame's move; kept when `repeat`
    Vec2 input{};
    bool standingOnPlatform = false;
    bool repeat = false;
    void LateUpdate() override {
        if (!velocity) return;
        mover->Move(*velocity, input, standingOnPlatform);
        if (!repeat) velocity.reset();
    }
};

class MovementFixture : public ::testing::Test {
  protected:
    MovementFixture() {
        log::SetConsole(false);
        log::ClearCaptured();
        RegisterPhysicsTypes(registry);
        RaycastController::Register(registry);
        Controller2D::Register(registry);
        PlatformController::Register(registry);
        SimplePathedMoving::Register(registry);
        PathDefinition::Register(registry);
        registry.Register<MoveDriver>("MoveDriver");  // so that characters can be copied
    }

    GameObject* Solid(const std::string& name, Vec2 center, Vec2 size,
                      const std::string& tag = "Untagged") {
        GameObject* o = engine.CreateObject(name);
        o->transform().localPosition = {center.x, center.y, 0};
        o->layer = kGround;
        o->tag = tag;
        o->AddComponent<BoxCollider2D>()->size = size;
        return o;
    }
    /// Ground along a polyline (slopes).
    GameObject* Line(const std::string& name, std::vector<Vec2> pts) {
        GameObject* o = engine.CreateObject(name);
        o->layer = kGround;
        o->AddComponent<EdgeCollider2D>()->points = std::move(pts);
        return o;
    }
    /// A character whose box of `size` has its bottom centre at `feet`.
    Controller2D* Character(const std::string& name, Vec2 feet, Vec2 size = {1, 1}) {
        GameObject* o = engine.CreateObject(name);
        o->transform().localPosition = {feet.x, feet.y + size.y / 2, 0};
        o->layer = kPlayer;
        o->AddComponent<BoxCollider2D>()->size = size;
        auto* c = o->AddComponent<Controller2D>();
        c->collisionMask = kSolid;
        o->AddComponent<MoveDriver>()->mover = c;
        return c;
    }
    /// Lets everything created so far join and start.
    void Settle() {
        engine.Frame();
        engine.Frame();
    }
    /// One frame in which `c` moves by `v`.
    void MoveOnce(Controller2D* c, Vec3 v, Vec2 input = {}, bool standingOnPlatform = false) {
        auto* d = c->GetComponent<MoveDriver>();
        d->velocity = v;
        d->input = input;
        d->standingOnPlatform = standingOnPlatform;
        d->repeat = false;
        engine.Frame();
    }
    static Vec3 Pos(const Component* c) { return c->transform().position(); }
    static Vec2 Feet(const Controller2D* c) {
        Bounds b = c->GetComponent<BoxCollider2D>()->bounds();
        return {b.center().x, b.min.y};
    }
    int ErrorCount() const { return static_cast<int>(log::CapturedCounts()[2]); }

    Registry registry;
    Engine engine{"", registry};
};

}  // namespace kelp::test
