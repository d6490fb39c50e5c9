// The bosses as the game loads them: their templates with real pictures and playing animators,
// and World 1's boss level with its arena.
#include <gtest/gtest.h>

#include "tests/game/game_test_support.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/audio/audio_output.h"
#include "engine/core/engine.h"
#include "engine/data/tiled_scene.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/animator.h"
#include "engine/render/sprite_renderer.h"
#include "game/enemies/auto_spawn.h"
#include "game/enemies/bird_ai.h"
#include "game/enemies/boss_1.h"
#include "game/enemies/boss_2.h"
#include "game/enemies/boss_3.h"
#include "game/enemies/boss_fight_stage.h"
#include "game/enemies/break_on_ground.h"
#include "game/enemies/chasing_stone.h"
#include "game/enemies/close_gate_boss.h"
#include "game/enemies/detect_player_and_send_message.h"
#include "game/enemies/enemy_ai.h"
#include "game/enemies/fire_ball_ai.h"
#include "game/enemies/fire_evil.h"
#include "game/enemies/fish_ai.h"
#include "game/enemies/flame_fire.h"
#include "game/enemies/give_damage_to_player.h"
#include "game/enemies/health_bar_enemy.h"
#include "game/enemies/monster_fish.h"
#include "game/enemies/monster_iv.h"
#include "game/enemies/pathed_projectile_spawner.h"
#include "game/flow/game_manager.h"
#include "game/flow/level_manager.h"
#include "game/flow/menu_manager.h"
#include "game/game_level_bindings.h"
#include "game/movement/player.h"
#include "game/objects/game_finish_flag.h"

namespace kelp {
namespace {

// Loads the game with its real content and checks the bosses in two forms: spawned from their
// templates, and placed in the last level of each world with gate, triggers and health bar wired
// together. SetUp starts the engine, the level bindings have to be installed before a scene is
// loaded, and a few frames run after a spawn or load before the objects are looked at. The level
// test also counts hostiles by kind, so that each boss level can be compared with the level before
// it and with the previous boss level.
class BossContentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string err;
        engine = testing::StartContentGame(audio, 5, err);
        ASSERT_NE(engine, nullptr) << err;
    }
    void TearDown() override { engine.reset(); }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) engine->Frame();
    }
    // Walks the object and its children depth first. ASSERT leaves only the current call, so a
    // missing sprite ends the look at that object while its siblings and parents go on. An
    // animator needs frames to enter a state, which is why the caller runs two of them first.
    static void ExpectRealPictures(const GameObject& o) {
        for (SpriteRenderer* r : o.GetComponents<SpriteRenderer>()) {
            ASSERT_NE(r->sprite, nullptr) << o.name;
            EXPECT_FALSE(r->sprite->placeholder) << o.name << ": " << r->sprite->name;
        }
        for (Animator* a : o.GetComponents<Animator>()) {
            EXPECT_FALSE(a->CurrentState().empty()) << o.name << " plays";
        }
        for (GameObject* c : o.children()) ExpectRealPictures(*c);
    }
    // Returns null when the scene has no object named Boss, so the caller asserts on it; EXPECT is
    // used here because ASSERT can't leave a function that returns a value.
    GameObject* LoadBossLevel() {
        InstallTiledScenes(*engine, GameLevelBindings());
        EXPECT_TRUE(engine->LoadSceneNow("level-1-4"));
        Run(2);
        return engine->Find("Boss");
    }
    struct Rect {
        float x, y, w, h;
        // The comparisons are strict, so boxes that only share an edge don't overlap: y 0 to 3 and
        // y 3 to 6 give false.
        bool Overlaps(const Rect& o) const {
            return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
        }
    };
    // Turns a collider's centre and size into its lowest corner and size: centre 4.5 and height 3
    // give y 3. It needs a BoxCollider2D on the object and takes no account of scale or rotation.
    static Rect BoxOf(const GameObject& o) {
        const auto* box = o.GetComponent<BoxCollider2D>();
        const Vec3 p = o.transform().position();
        return {p.x + box->offset.x - box->size.x / 2, p.y + box->offset.y - box->size.y / 2,
                box->size.x, box->size.y};
    }

    SilentAudio* audio = nullptr;
    std::unique_ptr<Engine> engine;
};

TEST_F(BossContentTest, BossTemplatesSpawnWithTheirPicturesAnimatorsAndParts) {
    const LayerMask player = Layers::Mask({"Player"});
    GameObject* crab = engine->Spawn(engine->templates().Get("boss-1"), {0, 0, 0});
    GameObject* golem = engine->Spawn(engine->templates().Get("boss-2"), {10, 0, 0});
    GameObject* gull = engine->Spawn(engine->templates().Get("boss-3"), {20, 5, 0});
    GameObject* stone = engine->Spawn(engine->templates().Get("boss-stone"), {30, 5, 0});
    ASSERT_TRUE(crab && golem && gull && stone);
    Run(2);
    for (GameObject* o : {crab, golem, gull, stone}) {
        SCOPED_TRACE(o->name);
        ExpectRealPictures(*o);
        EXPECT_EQ(o->layer, *Layers::Index("Enemies")) << "where the sword looks";
    }
    auto* b1 = crab->GetComponent<BOSS_1>();
    ASSERT_NE(b1, nullptr);
    EXPECT_NE(b1->anim.get(), nullptr);
    EXPECT_NE(b1->rig.get(), nullptr);
    EXPECT_EQ(b1->centerPoint.get(), crab->FindChild("Strike Point"));
    EXPECT_EQ(b1->playerLayer, player);
    EXPECT_LE(b1->givePlayerDamage, 1) << "the hero has 3 health";
    EXPECT_GT(b1->DamageToPlayer, 0);
    // BOSS_1 deals contact damage by itself, so a GiveDamageToPlayer beside it would be a second
    // source for the same touch. The golem below is the reverse and has to carry that component.
    EXPECT_EQ(crab->GetComponent<GiveDamageToPlayer>(), nullptr) << "its own contact code";
    EXPECT_TRUE(b1->deadSound && !b1->deadSound->silent());

    auto* b2 = golem->GetComponent<BOSS_2>();
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(b2->anim.get(), golem->GetComponent<Animator>()) << "its animation throws";
    EXPECT_EQ(b2->attackPoint.get(), golem->FindChild("Attack Point"));
    EXPECT_EQ(b2->Stone, engine->templates().Get("boss-stone"));
    ASSERT_NE(golem->GetComponent<GiveDamageToPlayer>(), nullptr);
    EXPECT_GT(golem->GetComponent<GiveDamageToPlayer>()->DamageToPlayer, 0);

    auto* b3 = gull->GetComponent<BOSS_3>();
    ASSERT_NE(b3, nullptr);
    EXPECT_GT(b3->speedAttack, b3->speedFly);
    EXPECT_EQ(gull->GetComponent<GiveDamageToPlayer>(), nullptr);
    EXPECT_TRUE(b3->attackSound && !b3->attackSound->silent());

    ASSERT_NE(stone->GetComponent<ChasingStone>(), nullptr);
    EXPECT_TRUE(stone->GetComponent<GiveDamageToPlayer>()->isDestroyWhenHitPlayer);
    EXPECT_EQ(stone->GetComponent<BreakOnGround>()->groundLayer, Layers::Mask({"Ground"}));

    // The golem's attack animation throws one stone at its attack point.
    b2->Play();
    // Play attacks at once, but the stone comes later out of the animation, so frames have to run
    // before the count. The stone spawned by hand has the same name and is left out by its
    // pointer.
    Run(60);
    int stones = 0;
    for (GameObject* o : engine->AllObjects())
        if (o->name == "Boss Stone" && o != stone) ++stones;
    EXPECT_EQ(stones, 1);
}

/// The hostiles of a loaded level by kind, bosses apart.
std::map<std::string, int> HostilesOf(const Engine& engine) {
    std::map<std::string, int> kinds;
    for (GameObject* o : engine.AllObjects()) {
        // Only root objects count, so a hostile made of several parts adds one. MonsterIV can sit
        // on a child, which is why it is looked up through the children of the root.
        if (o->parent()) continue;
        // The checks are independent: an object with both EnemyAI and AutoSpawn adds to walker and
        // to spawner, and so 2 to the total. The three fire types share one check and add 1
        // together.
        if (o->GetComponent<EnemyAI>()) ++kinds[o->GetComponent<BirdAI>() ? "flyer" : "walker"];
        if (o->GetComponent<FlameFire>() || o->GetComponent<FireBallAI>() ||
            o->GetComponent<FireEvil>())
            ++kinds["fire"];
        if (o->GetComponent<FishAI>() || o->GetComponent<MonsterFish>()) ++kinds["fish"];
        if (o->GetComponentInChildren<MonsterIV>()) ++kinds["hanging"];
        if (o->GetComponent<AutoSpawn>()) ++kinds["spawner"];
        if (o->GetComponent<PathedProjectileSpawner>()) ++kinds["stream"];
    }
    return kinds;
}

int Total(const std::map<std::string, int>& kinds) {
    int n = 0;
    for (const auto& [kind, count] : kinds) n += count;
    return n;
}

TEST_F(BossContentTest, EveryWorldEndsInABossArenaHarderThanTheLevelBeforeIt) {
    struct Case {
        const char* level;
        const char* before;
        std::function<bool(GameObject&)> isBoss;
    };
    const Case cases[] = {
        {"level-1-4", "level-1-3",
         [](GameObject& o) { return o.GetComponent<BOSS_1>() != nullptr; }},
        {"level-2-4", "level-2-3",
         [](GameObject& o) { return o.GetComponent<BOSS_2>() != nullptr; }},
        {"level-3-4", "level-3-3",
         [](GameObject& o) { return o.GetComponent<BOSS_3>() != nullptr; }},
    };
    InstallTiledScenes(*engine, GameLevelBindings());
    // Carried from one world to the next, so the order of the cases matters: a level-2-4 with 12
    // hostiles fails if level-1-4 had 12 too, since the comparison is strict.
    int bossLevelHostiles = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        ASSERT_TRUE(engine->LoadSceneNow(c.before));
        Run(2);
        const std::map<std::string, int> before = HostilesOf(*engine);
        ASSERT_TRUE(engine->LoadSceneNow(c.level));
        Run(2);
        // Nothing in this loop resets the capture between loads, so this also covers the level
        // before and the earlier worlds.
        EXPECT_EQ(testing::CapturedErrorCount(), 0) << testing::CapturedErrors();
        const std::map<std::string, int> kinds = HostilesOf(*engine);
        EXPECT_GT(Total(kinds), Total(before)) << "harder than the level before it";
        for (const auto& [kind, count] : before)
            EXPECT_TRUE(kinds.count(kind) && kinds.at(kind) > 0) << kind << " kept";
        EXPECT_GT(Total(kinds), bossLevelHostiles) << "harder than the boss level before";
        bossLevelHostiles = Total(kinds);

        EXPECT_TRUE(LevelManager::Instance(*engine)->isLastLevelOfWorld);
        EXPECT_EQ(engine->FindObjectOfType<GameFinishFlag>(), nullptr) << "the boss's death wins";
        EXPECT_EQ(engine->Find("Enemy Marker boss 1"), nullptr);
        EXPECT_EQ(engine->Find("Boss Arena"), nullptr);
        GameObject* boss = engine->Find("Boss");
        ASSERT_NE(boss, nullptr);
        EXPECT_TRUE(c.isBoss(*boss));
        // Each boss type holds its own HealthBar, so the bar is taken from whichever type is
        // present and stays null if none is.
        HealthBarEnemy* bar = nullptr;
        if (auto* b = boss->GetComponent<BOSS_1>()) bar = b->HealthBar.get();
        if (auto* b = boss->GetComponent<BOSS_2>()) bar = b->HealthBar.get();
        if (auto* b = boss->GetComponent<BOSS_3>()) {
            bar = b->HealthBar.get();
            EXPECT_GE(b->PointBackUps.size(), 3u);
            for (auto& p : b->PointBackUps) EXPECT_NE(p.get(), nullptr);
        }
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->gameObject().name, "Boss Bar");
        EXPECT_EQ(bar->gameObject().parent()->name, "GUI") << "the HUD's";
        EXPECT_FALSE(bar->gameObject().activeSelf()) << "off until the fight";
        EXPECT_EQ(bar->maxHealth, 100);

        GameObject* gate = engine->Find("TheGate");
        ASSERT_NE(gate, nullptr);
        EXPECT_EQ(gate->layer, *Layers::Index("Ground"));
        auto* closer = engine->FindObjectOfType<CloseGateBoss>();
        ASSERT_NE(closer, nullptr);
        EXPECT_EQ(closer->TheGate.get(), gate);
        EXPECT_EQ(closer->GetComponent<DetectPlayerAndSendMessage>(), nullptr) << "its own object";
        // Shut, the gate stands clear of a hero standing in its trigger.
        GameObject* shut = closer->targetPos.get();
        ASSERT_NE(shut, nullptr);
        // The gate is still open here, so its shut box is worked out by moving the open one by the
        // way to the target: from y 4.5 to 1.5 the shift is -3, and a lower edge of 3 becomes 0.
        Rect closed = BoxOf(*gate);
        closed.y += shut->transform().position().y - gate->transform().position().y;
        closed.x += shut->transform().position().x - gate->transform().position().x;
        Rect trigger = BoxOf(closer->gameObject());
        trigger.x -= 0.35f;  // a hero half inside it
        trigger.w += 0.7f;
        EXPECT_FALSE(closed.Overlaps(trigger));
        // The open gate's lower edge has to reach the shut one's upper edge, so that the whole
        // doorway is free; the small slack is for float rounding.
        EXPECT_GE(BoxOf(*gate).y, closed.y + closed.h - 1e-3f) << "open above the doorway";

        GameObject* fightObject = engine->Find("Fight Trigger");
        ASSERT_NE(fightObject, nullptr);
        auto* fight = fightObject->GetComponent<DetectPlayerAndSendMessage>();
        ASSERT_NE(fight, nullptr);
        EXPECT_EQ(fight->message, "Play");
        ASSERT_EQ(fight->Targets.size(), 2u);
        EXPECT_EQ(fight->Targets[0].get(), boss);
        auto* stage = fight->Targets[1]->GetComponent<BossFightStage>();
        ASSERT_NE(stage, nullptr);
        EXPECT_EQ(stage->Show.get(), &bar->gameObject());
        EXPECT_EQ(stage->music->name, "boss");
        // A hero who walks right meets the gate's trigger first; the other way round, the fight
        // could begin with the way out still open.
        EXPECT_GT(fightObject->transform().position().x, closer->transform().position().x)
            << "the gate shuts before the fight starts";
    }
}

TEST_F(BossContentTest, AContinueInTheBossLevelRestartsIt) {
    GameObject* boss = LoadBossLevel();
    ASSERT_NE(boss, nullptr);
    // Lowered so that a restart shows: 40 would still be there if the level were kept.
    boss->GetComponent<BOSS_1>()->health = 40;
    MenuManager::Instance(*engine)->GotoCheckPoint();
    Run(4);
    // The reload makes a new boss, so the old pointer must not be used any more and the boss is
    // looked up again.
    GameObject* again = engine->Find("Boss");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetComponent<BOSS_1>()->health, 100);
}

}  // namespace
}  // namespace kelp
