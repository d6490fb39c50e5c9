// The player and a walker meeting on level ground, with the game's own character and crab and
// its frame timing (60 frames a second over 50 physics steps): a meeting side-on is always a
// hurt with the damage rule's knock-back, never a stomp, whatever frame it happens in; a landing
// on the crab's head still stomps it.
#include <gtest/gtest.h>

#include "tests/game/game_test_support.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "game/enemies/give_damage_to_player.h"
#include "game/enemies/monster_simple_ai.h"
#include "game/movement/player.h"

namespace kelp::testing {
namespace {

/// The player's velocity and health just before the physics step of a frame (where contact
/// damage happens) and just after it, before anything else updates; a frame without a step
/// shows no change. Made before the player, so it runs first.
class ContactProbe : public Component {
  public:
    Player* player = nullptr;
    Vec3 velocityBefore{}, velocityAfter{};
    int healthBefore = 0, healthAfter = 0;

    void FixedUpdate() override {
        if (!player) return;
        velocityBefore = player->velocity;
        healthBefore = player->Health;
        stepped_ = true;
    }
    void Update() override {
        if (!player) return;
        velocityAfter = player->velocity;
        healthAfter = player->Health;
        if (!stepped_) {
            velocityBefore = velocityAfter;
            healthBefore = healthAfter;
        }
        stepped_ = false;
    }

  private:
    bool stepped_ = false;
};

enum class GroundKind { Box, Outline };

struct GroundCase {
    const char* name;
    GroundKind kind;
    float top;
};

class SideContactTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        engine = StartContentGame(audio, 1, error);
        ASSERT_NE(engine, nullptr) << error;
        probe = engine->CreateObject("Probe")->AddComponent<ContactProbe>();
    }
    void TearDown() override { engine.reset(); }

    /// Level ground whose top is at `top`: one box, or a closed outline as the map's merged
    /// tiles are.
    GameObject* Ground(const GroundCase& g) {
        GameObject* o = engine->CreateObject("Ground");
        o->layer = LayerOf("Ground");
        if (g.kind == GroundKind::Box) {
            o->transform().SetPosition({0, g.top - 1, 0});
            o->AddComponent<BoxCollider2D>()->size = {80, 2};
        } else {
            auto* edge = o->AddComponent<EdgeCollider2D>();
            edge->points = {{-40, g.top - 2}, {40, g.top - 2}, {40, g.top}, {-40, g.top}};
            edge->loop = true;
        }
        return o;
    }
    Player* Hero(Vec2 feet) {
        GameObject* o = engine->Spawn(engine->templates().Get("character-1"), {feet.x, feet.y, 0});
        Player* p = o ? o->GetComponent<Player>() : nullptr;
        if (!p) return nullptr;
        p->maxHealth = 1000;  // outlives every meeting of a run
        probe->player = p;
        return p;
    }
    MonsterSimpleAI* Crab(Vec2 feet) {
        GameObject* o = engine->Spawn(engine->templates().Get("crab"), {feet.x, feet.y, 0});
        return o ? o->GetComponent<MonsterSimpleAI>() : nullptr;
    }
    void Run(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine->Frame();
    }
    /// Clears the stage for the next run.
    void Clear(std::initializer_list<GameObject*> objects) {
        probe->player = nullptr;
        for (GameObject* o : objects) engine->Destroy(o);
        Run();
    }

    std::unique_ptr<Engine> engine;
    SilentAudio* audio = nullptr;
    ContactProbe* probe = nullptr;
};

struct Meeting {
    const char* name;
    bool playerWalks;  // toward the crab, from the left
    bool crabWalks;    // toward the player, from the right (its way at the start)
};

TEST_F(SideContactTest, MeetingSideOnOnFlatGroundIsAlwaysAHurtWithTheKnockBack) {
    const GroundCase grounds[] = {
        {"a box whose top is at 0", GroundKind::Box, 0},
        {"a merged outline whose top is at -9", GroundKind::Outline, -9},
    };
    const Meeting meetings[] = {
        {"the player walks into a still crab", true, false},
        {"a crab walks into the still player", false, true},
        {"both walk into each other", true, true},
    };
    constexpr int kFrames = 600;
    constexpr int kOffsets = 60;  // a second of frames: every phase of frames against steps
    for (const GroundCase& g : grounds) {
        for (const Meeting& m : meetings) {
            for (int offset = 0; offset < kOffsets; ++offset) {
                SCOPED_TRACE(std::string(g.name) + ", " + m.name + ", starting at frame " +
                             std::to_string(offset));
                GameObject* ground = Ground(g);
                Player* hero = Hero({-2, g.top});
                MonsterSimpleAI* crab = Crab({2, g.top});
                ASSERT_TRUE(hero && crab);
                auto* contact = crab->GetComponent<GiveDamageToPlayer>();
                ASSERT_TRUE(contact && contact->canBeKillOnHead && contact->DamageToPlayer > 0);
                const Vec3 bounce{contact->pushPlayer.x, contact->pushPlayer.y, 0};
                const float crabSpeed = crab->moveSpeed;
                crab->moveSpeed = 0;

                Run(3 + offset);                       // join, start and land, then wait
                if (m.playerWalks) hero->MoveRight();  // held, as the touch button does
                if (m.crabWalks) crab->moveSpeed = crabSpeed;

                int hurts = 0;
                for (int f = 0; f < kFrames; ++f) {
                    Run();
                    const int lost = probe->healthBefore - probe->healthAfter;
                    ASSERT_TRUE(lost == 0 || lost == contact->DamageToPlayer) << "frame " << f;
                    ASSERT_EQ(crab->currentHitLeft, crab->maxHitToKill)
                        << "frame " << f << ": the crab was stomped from the side";
                    ASSERT_FALSE(lost == 0 && probe->velocityAfter == bounce)
                        << "frame " << f << ": the player bounced off the crab's head";
                    if (lost == 0) continue;
                    ++hurts;
                    // Thrown away from the crab at 10 to 15; standing, so pushed down at 5.
                    const Vec3 v = probe->velocityBefore;
                    ASSERT_EQ(v.y, 0) << "frame " << f << ": the player stands";
                    const float away =
                        hero->transform().position().x < crab->transform().position().x ? -1.0f
                                                                                        : 1.0f;
                    EXPECT_EQ(probe->velocityAfter.x,
                              away * std::clamp(std::fabs(v.x), 10.0f, 15.0f))
                        << "frame " << f;
                    EXPECT_EQ(probe->velocityAfter.y, -5) << "frame " << f;
                }
                EXPECT_GE(hurts, 3) << "they met, and met again";
                EXPECT_FALSE(crab->isDead);
                Clear({ground, &hero->gameObject(), &crab->gameObject()});
            }
        }
    }
}

TEST_F(SideContactTest, ALandingOnTheCrabsHeadStillStompsItToDeath) {
    // From a hop up to the height of a full jump (3).
    const GroundCase ground{"a merged outline whose top is at -9", GroundKind::Outline, -9};
    for (float dropFrom : {1.0f, 2.0f, 3.0f}) {
        for (int offset = 0; offset < 6; ++offset) {  // every phase of frames against steps
            SCOPED_TRACE("dropped from " + std::to_string(dropFrom) +
                         " above the crab's feet, starting at frame " + std::to_string(offset));
            GameObject* g = Ground(ground);
            MonsterSimpleAI* crab = Crab({2, ground.top});
            ASSERT_TRUE(crab);
            crab->moveSpeed = 0;
            Run(offset);
            Player* hero = Hero({2, ground.top + dropFrom});
            ASSERT_TRUE(hero);
            auto* contact = crab->GetComponent<GiveDamageToPlayer>();
            const Vec3 bounce{contact->pushPlayer.x, contact->pushPlayer.y, 0};

            // Each stomp bounces the player up, and it comes down on the head again until the
            // crab has taken its hits.
            int stomps = 0;
            for (int f = 0; f < 300 && !crab->isDead; ++f) {
                const int left = crab->currentHitLeft;
                Run();
                if (crab->currentHitLeft < left) {
                    ++stomps;
                    EXPECT_EQ(probe->velocityAfter, bounce) << "frame " << f;
                }
            }
            EXPECT_TRUE(crab->isDead);
            EXPECT_EQ(stomps, crab->maxHitToKill);
            EXPECT_EQ(hero->Health, hero->maxHealth) << "a stomp costs the player nothing";
            Clear({g, &hero->gameObject(), &crab->gameObject()});
        }
    }
}

}  // namespace
}  // namespace kelp::testing
