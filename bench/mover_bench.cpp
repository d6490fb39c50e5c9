// The mover against level geometry: one Controller2D.Move (4 + 4 rays, plus the descent and
// ground-ahead probes) in levels of 300 and 3,000 merged tiles; the same ten rays cast straight
// into the same Box2D world; and a whole frame with 50 movers walking about.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/bench_report.h"
#include "engine/core/engine.h"
#include "engine/physics/physics_types.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/physics_world_impl.h"
#include "game/movement/controller2d.h"

namespace {

using namespace kelp;

constexpr int kGround = 8;
constexpr int kPlayer = 9;
constexpr int kRunTiles = 10;        // tiles per merged run
constexpr int kColumns = 20;         // runs per row of the level
const Vec3 kStep{0.05f, -0.02f, 0};  // a walk with gravity, as the player moves

/// A level whose tiles are merged into runs of ten: each run one closed outline (some ending in
/// a 45-degree ramp), laid out in rows, as the level loader merges tile layers.
struct Level {
    explicit Level(int tiles) {
        RegisterPhysicsTypes(registry);
        Controller2D::Register(registry);
        engine = std::make_unique<Engine>("", registry);
        for (int run = 0; run * kRunTiles < tiles; ++run) {
            float x = static_cast<float>(run % kColumns) * 14;
            float y = static_cast<float>(run / kColumns) * 5;
            GameObject* o = engine->CreateObject("Run");
            o->layer = kGround;
            o->transform().localPosition = {x, y, 0};
            auto* e = o->AddComponent<EdgeCollider2D>();
            e->loop = true;
            if (run % 3 == 2)
                e->points = {{0, -1}, {11, -1}, {11, 1}, {10, 0}, {0, 0}};  // ramp down
            else
                e->points = {{0, -1}, {10, -1}, {10, 0}, {0, 0}};
        }
        engine->Frame();
        engine->Frame();
    }

    /// A mover standing on the run in the middle of the level's first row.
    Controller2D* AddMover(float x, float y) {
        GameObject* o = engine->CreateObject("Mover");
        o->layer = kPlayer;
        o->transform().localPosition = {x, y + 0.5f, 0};
        o->AddComponent<BoxCollider2D>();
        auto* c = o->AddComponent<Controller2D>();
        c->collisionMask = 1u << kGround;
        return c;
    }

    Registry registry;
    std::unique_ptr<Engine> engine;
};

struct Ray {
    b2Vec2 from, to;
};

/// The rays one Move(kStep) casts from the mover's place on flat ground, in its order.
std::vector<Ray> RaysOfOneMove(Controller2D& c) {
    c.UpdateRaycastOrigins();
    const RaycastOrigins& o = c.raycastOrigins;
    const float skin = Controller2D::skinWidth;
    std::vector<Ray> rays;
    auto add = [&](Vec2 p, Vec2 dir, float len) {
        rays.push_back({{p.x, p.y}, {p.x + dir.x * len, p.y + dir.y * len}});
    };
    add(o.bottomLeft, {0, -1}, PhysicsWorld::kMaxRayLength);  // descent probe
    for (int i = 0; i < c.horizontalRayCount; ++i)
        add(o.bottomRight + Vec2{0, c.horizontalRaySpacing * static_cast<float>(i)}, {1, 0},
            kStep.x + skin);
    for (int i = 0; i < c.verticalRayCount; ++i)
        add(o.bottomLeft + Vec2{c.verticalRaySpacing * static_cast<float>(i) + kStep.x, 0}, {0, -1},
            -kStep.y + skin);
    add(o.bottomRight, {0, -1}, c.checkGroundAheadLength);  // ground ahead
    return rays;
}

struct Closest final : b2RayCastCallback {
    b2Fixture* fixture = nullptr;
    float fraction = 1;
    float ReportFixture(b2Fixture* f, const b2Vec2&, const b2Vec2&, float fr) override {
        if (f->IsSensor()) return -1;
        fixture = f;
        fraction = fr;
        return fr;
    }
};

// Start places: on top of run 5 of the first row.
constexpr float kStartX = 5 * 14 + 3;
constexpr float kStartY = 0;

void BM_MoverMove(benchmark::State& state, int tiles) {
    Level level(tiles);
    Controller2D* c = level.AddMover(kStartX, kStartY);
    level.engine->Frame();
    level.engine->Frame();
    const Vec3 start = c->transform().position();
    for (auto _ : state) {
        c->transform().localPosition = start;
        c->Move(kStep);
        benchmark::DoNotOptimize(c->collisions.below);
    }
    if (!c->collisions.below) state.SkipWithError("the mover is not on the ground");
}

void BM_RawRays(benchmark::State& state, int tiles) {
    Level level(tiles);
    Controller2D* c = level.AddMover(kStartX, kStartY);
    level.engine->Frame();
    level.engine->Frame();
    const std::vector<Ray> rays = RaysOfOneMove(*c);
    b2World& world = Box2DWorld(PhysicsWorld::Of(*level.engine));
    int hits = 0;
    for (auto _ : state) {
        for (const Ray& r : rays) {
            Closest cb;
            world.RayCast(&cb, r.from, r.to);
            hits += cb.fixture != nullptr;
        }
        benchmark::DoNotOptimize(hits);
    }
}

/// Walks back and forth on its run, as enemies patrol.
struct Walker : Component {
    Controller2D* mover = nullptr;
    float dir = 1;
    void LateUpdate() override {
        mover->Move({dir * 0.05f, -0.02f, 0});
        if (mover->collisions.left || mover->collisions.right || !mover->collisions.isGrounedAhead)
            dir = -dir;
    }
};

void BM_FiftyMoversFrame(benchmark::State& state) {
    Level level(300);
    std::vector<Controller2D*> movers;
    for (int i = 0; i < 50; ++i) {
        int run = i % 30;  // the 300 tiles make 30 runs
        Controller2D* c = level.AddMover(
            static_cast<float>(run % kColumns) * 14 + 2 + static_cast<float>(i / 30) * 3,
            static_cast<float>(run / kColumns) * 5);
        c->gameObject().AddComponent<Walker>()->mover = c;
        movers.push_back(c);
    }
    level.engine->Frame();
    level.engine->Frame();
    for (auto _ : state) level.engine->Frame();
    for (Controller2D* c : movers)
        if (!c->collisions.below) state.SkipWithError("a mover fell off its run");
}

}  // namespace

int main(int argc, char** argv) {
    // Taking turns, so that a slow spell of the machine does not land on one side only.
    for (int round = 0; round < 5; ++round) {
        benchmark::RegisterBenchmark("BM_MoverMove300", BM_MoverMove, 300)->UseRealTime();
        benchmark::RegisterBenchmark("BM_MoverMove3000", BM_MoverMove, 3000)->UseRealTime();
        benchmark::RegisterBenchmark("BM_RawRays300", BM_RawRays, 300)->UseRealTime();
        benchmark::RegisterBenchmark("BM_RawRays3000", BM_RawRays, 3000)->UseRealTime();
        benchmark::RegisterBenchmark("BM_FiftyMoversFrame", BM_FiftyMoversFrame)->UseRealTime();
    }
    using kelp::bench::Results;
    kelp::bench::Target(
        "mover_3000_vs_300_tiles",
        [](const Results& r) {
            return r.NsPerIteration("BM_MoverMove3000") / r.NsPerIteration("BM_MoverMove300");
        },
        "<=", 1.5);
    kelp::bench::Target(
        "mover_vs_raw_rays",
        [](const Results& r) {
            return r.NsPerIteration("BM_MoverMove300") / r.NsPerIteration("BM_RawRays300");
        },
        "<=", 1.25);
    kelp::bench::Target(
        "movers50_frame_ms",
        [](const Results& r) { return r.NsPerIteration("BM_FiftyMoversFrame") / 1e6; }, "<=", 1);
    kelp::bench::Figure(
        "mover_move_300", [](const Results& r) { return r.NsPerIteration("BM_MoverMove300"); },
        "ns");
    kelp::bench::Figure(
        "mover_move_3000", [](const Results& r) { return r.NsPerIteration("BM_MoverMove3000"); },
        "ns");
    kelp::bench::Figure(
        "raw_rays_300", [](const Results& r) { return r.NsPerIteration("BM_RawRays300"); }, "ns");
    kelp::bench::Figure(
        "mover_vs_raw_rays_3000",
        [](const Results& r) {
            return r.NsPerIteration("BM_MoverMove3000") / r.NsPerIteration("BM_RawRays3000");
        },
        "x");
    return kelp::bench::Main(argc, argv);
}
