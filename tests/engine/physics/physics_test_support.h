/*
 * Gives each physics test its own registry, engine and world, since gtest builds a new fixture for
 * every test. The builders all go through Object, which places the object and sets its layer; the
 * collider's fields are written only after the component has been added. A test then runs queries
 * on the world or calls engine.Frame() to advance by one step.
 */
#pragma once
// A small engine with the physics types, stepping one fixed step per frame, and builders for
// collider objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_types.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/physics/spring_joint2d.h"

namespace kelp::test {

class PhysicsFixture : public ::testing::Test {
  protected:
    PhysicsFixture() {
        log::SetConsole(false);
        // Drops whatever was logged while the members were built, so ErrorCount starts at zero for
        // the test body.
        log::ClearCaptured();
        RegisterPhysicsTypes(registry);
        engine.time().frameLength = GameTime::kFixedStep;  // one physics step per frame
    }

    GameObject* Object(const std::string& name, Vec2 pos, int layer = 0) {
        GameObject* o = engine.CreateObject(name);
        o->transform().localPosition = {pos.x, pos.y, 0};
        o->layer = layer;
        return o;
    }
    GameObject* Box(const std::string& name, Vec2 pos, Vec2 size, int layer = 0) {
        GameObject* o = Object(name, pos, layer);
        o->AddComponent<BoxCollider2D>()->size = size;
        return o;
    }
    GameObject* Circle(const std::string& name, Vec2 pos, float radius, int layer = 0) {
        GameObject* o = Object(name, pos, layer);
        o->AddComponent<CircleCollider2D>()->radius = radius;
        return o;
    }
    GameObject* Edges(const std::string& name, std::vector<Vec2> pts, bool loop, int layer = 0) {
        GameObject* o = Object(name, {0, 0}, layer);
        auto* e = o->AddComponent<EdgeCollider2D>();
        e->points = std::move(pts);
        e->loop = loop;
        return o;
    }

    int ErrorCount() const { return static_cast<int>(log::CapturedCounts()[2]); }

    // Order matters: the engine is constructed with the registry and the world is looked up in the
    // engine, so each must be declared after what it needs.
    Registry registry;
    Engine engine{"", registry};
    PhysicsWorld& world = PhysicsWorld::Of(engine);
};

}  // namespace kelp::test
