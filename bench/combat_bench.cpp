// A busy level frame: the player walking, 50 movers patrolling and 100 shots flying through a
// level of merged tiles, with the follow camera. Shots that end are replaced, so that 100 fly
// in every frame; the movers can be hurt, so shots that meet them take the damage path.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/bench_report.h"
#include "engine/core/engine.h"
#include "engine/core/input_frame.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "game/combat/i_can_take_damage.h"
#include "game/enemies/give_damage_to_player.h"
#include "game/enemies/simple_projectile.h"
#include "game/game_types.h"
#include "game/movement/camera_follow.h"
#include "game/movement/controller2d.h"
#include "game/movement/player.h"

namespace {

using namespace kelp;

// Each run spans ten units and starts 14 after the one before, which leaves a gap of four; the
// rows lie five apart. The level is therefore about 280 units wide, and the shots and the bounds
// below are sized from the same 14 and 5.
constexpr int kRunTiles = 10;
constexpr int kColumns = 20;
constexpr int kRows = 2;  // 40 runs of ten: 400 tiles
constexpr int kShots = 100;
constexpr int kMovers = 50;

/// Walks back and forth on its run, as enemies patrol; shots may hit it.
struct Patrol : Component, ICanTakeDamage {
    Controller2D* mover = nullptr;
    float dir = 1;
    int hits = 0;
    // Move fills in the collisions read right after it, so a wall or a ledge met in this frame
    // turns the walker for the next one. The small downward step keeps it pressed to the ground.
    void LateUpdate() override {
        mover->Move({dir * 0.05f, -0.02f, 0});
        if (mover->collisions.left || mover->collisions.right || !mover->collisions.isGrounedAhead)
            dir = -dir;
    }
    // Counts the hit and nothing more, so a mover survives any number of shots and the load stays
    // at fifty.
    void TakeDamage(float, Vec2, GameObject*) override { ++hits; }
};

/// Keeps `kShots` shots in the air, spawning a copy of the shot template for every one that ends.
struct Gun : Component {
    TemplateRef shot;
    std::vector<Ref<GameObject>> live;
    // A fixed start value, so that each new level draws the same sequence of places and
    // directions.
    uint32_t seed = 12345;
    float Random(float lo, float hi) {
        // The product wraps modulo 2^32. The upper 24 bits, which a float holds exactly, become a
        // fraction from 0 to just under 1: bits worth 2^23 give 0.5, so Random(-1, 1) returns 0.
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    }
    void Update() override {
        // Shots already marked for removal are dropped along with those that are gone, so their
        // replacements are spawned in this same update. The first update finds the list empty and
        // spawns all 100.
        std::erase_if(live, [](const Ref<GameObject>& o) { return !o || o->markedForRemoval(); });
        while (live.size() < kShots) {
            const Vec3 at{Random(0, kColumns * 14.0f), Random(0.3f, kRows * 5.0f), 0};
            GameObject* o = engine().Spawn(shot, at);
            const float dir = Random(-1, 1) < 0 ? -1.0f : 1.0f;
            o->GetComponent<SimpleProjectile>()->Initialize(&gameObject(), {dir, 0}, {});
            live.emplace_back(o);
        }
    }
};

struct Level {
    Level() {
        log::SetConsole(false);
        RegisterGameTypes();
        engine = std::make_unique<Engine>();
        const int ground = *Layers::Index("Ground");
        // Column is the remainder and row the quotient: run 25 goes to column 5 of row 1, at (70,
        // 5).
        for (int run = 0; run < kColumns * kRows; ++run) {
            GameObject* o = engine->CreateObject("Run");
            o->layer = ground;
            o->transform().localPosition = {static_cast<float>(run % kColumns) * 14,
                                            static_cast<float>(run / kColumns) * 5, 0};
            auto* e = o->AddComponent<EdgeCollider2D>();
            e->loop = true;
            // Clockwise or not, the outline's top edge lies at the object's own y, which is why
            // everything standing on a run is placed at the row's height plus 0.5.
            e->points = {{0, -1},
                         {static_cast<float>(kRunTiles), -1},
                         {static_cast<float>(kRunTiles), 0},
                         {0, 0}};
        }
        GameObject* bounds = engine->CreateObject("Bounds");
        // Centred on the grid at (140, 5) with a size of 300 by 30, which leaves a margin around
        // the runs.
        bounds->transform().localPosition = {kColumns * 7.0f, kRows * 2.5f, 0};
        auto* bb = bounds->AddComponent<BoxCollider2D>();
        bb->size = {kColumns * 14.0f + 20, kRows * 5.0f + 20};
        bb->isTrigger = true;

        GameObject* camObject = engine->CreateObject("Main Camera");
        camObject->tag = "MainCamera";
        camObject->AddComponent<Camera>();
        auto* follow = camObject->AddComponent<CameraFollow>();
        follow->Bounds = bb;
        follow->focusAreaSize = {3, 5};
        follow->lookAheadDstX = 4;
        follow->lookSmoothTimeX = 0.5f;
        follow->verticalSmoothTime = 0.2f;

        // A mask has one bit per layer, so the index is shifted. The player and the movers share
        // this mask and collide with the ground alone, not with one another.
        const LayerMask groundMask = 1u << ground;
        GameObject* p = engine->CreateObject("Player");
        p->tag = "Player";
        p->layer = *Layers::Index("Player");
        p->transform().localPosition = {3, 0.5f, 0};
        p->AddComponent<BoxCollider2D>();
        p->AddComponent<Controller2D>()->collisionMask = groundMask;
        player = p->AddComponent<Player>();

        for (int i = 0; i < kMovers; ++i) {
            GameObject* o = engine->CreateObject("Mover");
            o->layer = *Layers::Index("Enemies");
            // The remainder by 7 spreads the movers from 2 to 8 along their runs. Mover 45 wraps
            // back to row 0 and stands at x = 70 + 2 + 3 = 75, while mover 5 on the same run
            // stands at 77.
            o->transform().localPosition = {
                static_cast<float>(i % kColumns) * 14 + 2 + static_cast<float>(i % 7),
                static_cast<float>(i / kColumns % kRows) * 5 + 0.5f, 0};
            o->AddComponent<BoxCollider2D>();
            auto* c = o->AddComponent<Controller2D>();
            c->collisionMask = groundMask;
            // Patrol uses this pointer unchecked, so it must be set before the first frame.
            o->AddComponent<Patrol>()->mover = c;
            o->AddComponent<GiveDamageToPlayer>()->DamageToPlayer = 1;
        }

        engine->templates().Add(
            "Shot",
            {{"name", "Shot"},
             {"layer", "Projectile"},
             {"components",
              {{{"type", "CircleCollider2D"}, {"fields", {{"radius", 0.15}, {"isTrigger", true}}}},
               {{"type", "SimpleProjectile"},
                {"fields",
                 {{"Speed", 8},
                  {"LayerCollision", nlohmann::json::array({"Ground", "Enemies"})},
                  {"Damage", 1},
                  {"timeToLive", 2}}}}}}});
        GameObject* g = engine->CreateObject("Gun");
        gun = g->AddComponent<Gun>();
        // The template has to be added before it is fetched, and the gun needs it before its first
        // update.
        gun->shot = engine->templates().Get("Shot");
        for (int i = 0; i < 3; ++i) engine->Frame();
    }

    /// The player walks right for two seconds, then left for two.
    void Frame() {
        InputFrame in;
        // The counter carries over from the warm-up: after its 60 frames, timing begins halfway
        // through the first walk to the right.
        in.Press((frame++ / 120) % 2 == 0 ? Action::Right : Action::Left);
        engine->Frame(in);
    }

    std::unique_ptr<Engine> engine;
    Player* player = nullptr;
    Gun* gun = nullptr;
    int frame = 0;
};

void BM_CombatFrame(benchmark::State& state) {
    Level level;
    for (int i = 0; i < 60; ++i) level.Frame();
    for (auto _ : state) level.Frame();
    // Checked after timing, since a gun that never ran would leave an almost empty level and a
    // flattering figure.
    if (level.gun->live.size() != kShots)
        state.SkipWithError("the gun does not keep 100 shots flying");
}

}  // namespace

int main(int argc, char** argv) {
    for (int round = 0; round < 5; ++round)
        benchmark::RegisterBenchmark("BM_CombatFrame", BM_CombatFrame)->UseRealTime();
    using kelp::bench::Results;
    // One iteration is one frame, so nanoseconds divided by a million give milliseconds per frame:
    // 800,000 ns reads as 0.8 and meets the target.
    kelp::bench::Target(
        "frame_player_50movers_100shots_ms",
        [](const Results& r) { return r.NsPerIteration("BM_CombatFrame") / 1e6; }, "<=", 1);
    return kelp::bench::Main(argc, argv);
}
