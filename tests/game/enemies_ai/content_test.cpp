// The enemy templates and the fixture level as the game loads them, with the sprite atlas,
// animations and sounds of the content.
#include <gtest/gtest.h>

#include "tests/game/game_test_support.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_output.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/data/tiled_scene.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/physics/spring_joint2d.h"
#include "engine/render/animator.h"
#include "engine/render/line_renderer.h"
#include "engine/render/sprite_renderer.h"
#include "game/enemies/auto_spawn.h"
#include "game/enemies/bird_ai.h"
#include "game/enemies/bird_detect_player_helper.h"
#include "game/enemies/chasing_stone.h"
#include "game/enemies/detect_monster_falling.h"
#include "game/enemies/fire_ball_ai.h"
#include "game/enemies/fire_evil.h"
#include "game/enemies/fish_ai.h"
#include "game/enemies/flame_fire.h"
#include "game/enemies/give_damage_to_player.h"
#include "game/enemies/monster_fish.h"
#include "game/enemies/monster_fish_detect.h"
#include "game/enemies/monster_iv.h"
#include "game/enemies/monster_simple_ai.h"
#include "game/enemies/monster_snail.h"
#include "game/enemies/pathed_projectile.h"
#include "game/enemies/pathed_projectile_spawner.h"
#include "game/enemies/simple_projectile.h"
#include "game/flow/game_manager.h"
#include "game/game_level_bindings.h"
#include "game/movement/player.h"

namespace kelp {
namespace {

// Spawns the enemy and trap templates and loads levels in an engine that runs on the game's
// content, then checks what came out of it. SetUp builds a new engine for each test, so nothing a
// test spawns reaches the next one. A test puts objects or a scene into that engine, steps it with
// Run so that they start, and then reads their components and pictures. The count of logged errors
// comes last, because by then it covers the frames as well as the building. HostilesOf and Total
// turn a loaded level into numbers that the difficulty test compares along a chain of levels.
class EnemyContentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string err;
        engine = testing::StartContentGame(audio, 3, err);
        ASSERT_NE(engine, nullptr) << err;
    }
    void TearDown() override { engine.reset(); }

    // Gives the engine the same input in each of the frames, so a key that is pressed once and
    // then held needs two calls: one with the press, one with what follows it.
    void Run(int frames, const InputFrame& in = {}) {
        for (int i = 0; i < frames; ++i) engine->Frame(in);
    }
    static int ErrorCount() { return testing::CapturedErrorCount(); }
    static std::string Errors() { return testing::CapturedErrors(); }
    /// Every sprite shown in the hierarchy is in the atlas, and every animator plays.
    static void ExpectRealPictures(const GameObject& o) {
        // A fatal assert leaves just the call it stands in: an object without a sprite skips its
        // own animators and children, while the loop that called it goes on with its siblings.
        for (SpriteRenderer* r : o.GetComponents<SpriteRenderer>()) {
            ASSERT_NE(r->sprite, nullptr) << o.name;
            EXPECT_FALSE(r->sprite->placeholder) << o.name << ": " << r->sprite->name;
        }
        for (Animator* a : o.GetComponents<Animator>()) {
            // A switched-off animator is not asked for a state, so parts that wait to be turned on
            // do not fail here.
            if (a->isActiveAndEnabled()) {
                EXPECT_FALSE(a->CurrentState().empty()) << o.name;
            }
        }
        for (GameObject* c : o.children()) ExpectRealPictures(*c);
    }
    /// Whether a sound asset has samples (a clip the content makes).
    static bool Audible(const AudioClipRef& clip) { return clip && !clip->silent(); }

    SilentAudio* audio = nullptr;
    std::unique_ptr<Engine> engine;
};

// A template's name and what must hold for a copy of it; check gets the copy after two frames,
// once it has been through ExpectRealPictures.
struct TemplateCase {
    const char* name;
    std::function<void(GameObject&)> check;
};

TEST_F(EnemyContentTest, EveryTemplateSpawnsWithItsPicturesSoundsAndParts) {
    // What the enemy entries share. Its fatal assert returns from this lambda, not from the entry
    // that called it, so the entry still goes on to its own checks.
    auto enemy = [](GameObject& o) {
        auto* e = o.GetComponent<EnemyAI>();
        ASSERT_NE(e, nullptr);
        EXPECT_NE(e->controller, nullptr);
        EXPECT_TRUE(Audible(e->hurtSound));
        EXPECT_TRUE(Audible(e->deadSound));
        EXPECT_NE(e->HurtEffect, nullptr);
        EXPECT_NE(e->DestroyEffect, nullptr);
        EXPECT_GT(e->pointToGivePlayer, 0);
        EXPECT_EQ(o.layer, *Layers::Index("Enemies"))
            << "the player's sword looks for enemies there";
        EXPECT_GT(o.GetComponent<GiveDamageToPlayer>()->DamageToPlayer, 0);
    };
    const TemplateCase cases[] = {
        {"crab",
         [&](GameObject& o) {
             enemy(o);
             auto* m = o.GetComponent<MonsterSimpleAI>();
             ASSERT_NE(m, nullptr);
             EXPECT_NE(m->animator.get(), nullptr);
             EXPECT_TRUE(o.GetComponent<GiveDamageToPlayer>()->canBeKillOnHead);
         }},
        {"urchin",
         [&](GameObject& o) {
             enemy(o);
             auto* e = o.GetComponent<EnemyAI>();
             EXPECT_TRUE(e->isUseProjectile);
             // Compares pointers, not names: the reference has to lead to the child of this very
             // copy.
             EXPECT_EQ(e->PointSpawn.get(), o.FindChild("Point Spawn"));
             ASSERT_NE(e->projectile, nullptr);
             EXPECT_FALSE(o.GetComponent<GiveDamageToPlayer>()->canBeKillOnHead) << "spiny";
         }},
        {"urchin-spine",
         [](GameObject& o) {
             auto* s = o.GetComponent<SimpleProjectile>();
             ASSERT_NE(s, nullptr);
             // A bit test: the mask must contain the player's layer and may contain others as
             // well.
             EXPECT_NE(s->LayerCollision & Layers::Mask({"Player"}), 0u);
             EXPECT_GT(s->Damage, 0);
             EXPECT_GT(s->timeToLive, 0);
         }},
        {"snail",
         [&](GameObject& o) {
             enemy(o);
             auto* s = o.GetComponent<MonsterSnail>();
             ASSERT_NE(s, nullptr);
             EXPECT_NE(s->anim.get(), nullptr);
             EXPECT_EQ(s->maxHitToKill, 2) << "one hit to send it in, one to finish it";
         }},
        {"gull",
         [&](GameObject& o) {
             enemy(o);
             auto* b = o.GetComponent<BirdAI>();
             ASSERT_NE(b, nullptr);
             EXPECT_EQ(b->gravity, 0) << "it flies from the start";
             auto* d = o.GetComponentInChildren<BirdDetectPlayerHelper>();
             ASSERT_NE(d, nullptr);
             // The helper keeps a reference to its bird, which must be the BirdAI found on this
             // same object.
             EXPECT_EQ(d->bird.get(), b);
         }},
        {"jumping-fish",
         [](GameObject& o) {
             ASSERT_NE(o.GetComponent<FishAI>(), nullptr);
             EXPECT_TRUE(Audible(o.GetComponent<FishAI>()->deadSound));
         }},
        {"snapper",
         [](GameObject& o) {
             auto* f = o.GetComponent<MonsterFish>();
             ASSERT_NE(f, nullptr);
             ASSERT_NE(f->rig, nullptr);
             EXPECT_TRUE(f->rig->isKinematic);
             EXPECT_EQ(o.GetComponentInChildren<MonsterFishDetect>()->monster.get(), f);
         }},
        {"jellyfish",
         [](GameObject& o) {
             auto* m = o.GetComponentInChildren<MonsterIV>();
             ASSERT_NE(m, nullptr);
             EXPECT_EQ(m->linePoint.get(), o.FindChild("Line Point"));
             ASSERT_NE(m->line, nullptr);
             ASSERT_NE(m->springJoint, nullptr);
             // The field monsterIV is compared with m->rig, not with m: it refers to what the
             // monster keeps in rig, not to the MonsterIV component.
             EXPECT_EQ(o.GetComponentInChildren<DetectMonsterFalling>()->monsterIV.get(), m->rig);
         }},
        {"flame-vent",
         [](GameObject& o) {
             auto* f = o.GetComponent<FlameFire>();
             ASSERT_NE(f, nullptr);
             EXPECT_NE(f->anim.get(), nullptr);
             // Strictly less, so 2 passes and 3 fails.
             EXPECT_LT(f->damageToPlayer, 3) << "a flame should not kill a fresh hero at once";
         }},
        {"fireball", [](GameObject& o) { EXPECT_EQ(o.GetComponent<FireEvil>()->_direction, -1); }},
        {"lava-ball", [](GameObject& o) { ASSERT_NE(o.GetComponent<FireBallAI>(), nullptr); }},
        {"vent-bubble",
         [](GameObject& o) {
             // A bubble of the reef's currents: it drifts where its vent sends it, hurts
             // once and can be shot down.
             auto* b = o.GetComponent<PathedProjectile>();
             ASSERT_NE(b, nullptr);
             EXPECT_TRUE(b->canBeKill);
             EXPECT_NE(b->DestroyEffect, nullptr);
             EXPECT_GT(o.GetComponent<GiveDamageToPlayer>()->DamageToPlayer, 0);
             EXPECT_EQ(o.layer, *Layers::Index("Enemies")) << "the hero's shots find it there";
         }},
        {"cliff-spider",
         [](GameObject& o) {
             auto* m = o.GetComponentInChildren<MonsterIV>();
             ASSERT_NE(m, nullptr);
             EXPECT_EQ(m->linePoint.get(), o.FindChild("Line Point"));
             // Unlike the jellyfish entry, this one does not ask for m->line, so a spider passes
             // without one.
             ASSERT_NE(m->springJoint, nullptr);
             EXPECT_EQ(o.GetComponentInChildren<DetectMonsterFalling>()->monsterIV.get(), m->rig);
         }},
        {"chasing-stone",
         [](GameObject& o) { ASSERT_NE(o.GetComponent<ChasingStone>(), nullptr); }},
        {"crab-den",
         [](GameObject& o) {
             auto* s = o.GetComponent<AutoSpawn>();
             ASSERT_NE(s, nullptr);
             // An empty list has to fail here, since the loop after it would run zero times and
             // pass.
             ASSERT_FALSE(s->SpawnObjects.empty());
             for (const TemplateRef& t : s->SpawnObjects) EXPECT_NE(t, nullptr);
         }},
        {"skill-shot-1",
         [](GameObject& o) {
             // The hero's shot: it must be a projectile that stops at enemies and walls.
             auto* s = o.GetComponent<SimpleProjectile>();
             ASSERT_NE(s, nullptr);
             // Two separate tests, because a single test against a mask of both layers would
             // already pass with one of them present.
             EXPECT_NE(s->LayerCollision & Layers::Mask({"Enemies"}), 0u);
             EXPECT_NE(s->LayerCollision & Layers::Mask({"Ground"}), 0u);
             EXPECT_GT(s->Damage, 0);
             EXPECT_GT(s->Speed, 0);
             EXPECT_GT(s->timeToLive, 0);
         }},
        {"stone-thrower",
         [](GameObject& o) {
             auto* s = o.GetComponent<AutoSpawn>();
             ASSERT_NE(s, nullptr);
             EXPECT_FALSE(s->autoSpawn) << "a level's trigger starts it";
             ASSERT_EQ(s->SpawnObjects.size(), 1u);
             EXPECT_EQ(s->SpawnObjects[0]->name, "chasing-stone");
         }},
        {"enemy-poof", [](GameObject&) {}},
        {"enemy-spark", [](GameObject&) {}},
    };
    // Spawned objects are not removed between entries, so they are set in a row, 20 apart, to keep
    // them from meeting: crab at 0, urchin at 20, urchin-spine at 40.
    float x = 0;
    for (const TemplateCase& c : cases) {
        SCOPED_TRACE(c.name);
        TemplateRef t = engine->templates().Get(c.name);
        // This assert stands in the test body, so a template that is not found ends the whole test
        // and the entries after it are not tried.
        ASSERT_NE(t, nullptr);
        GameObject* o = engine->Spawn(t, Vec3{x, 30, 0});
        ASSERT_NE(o, nullptr);
        x += 20;
        // New objects join the frame loop at the end of one frame and start in the next, so two
        // frames are the least after which references and animator states can be read.
        Run(2);
        // The checks of enemy-poof and enemy-spark are empty, so beyond spawning they are tested
        // by this call and the error count.
        ExpectRealPictures(*o);
        c.check(*o);
    }
    // Asked once, after the loop and outside its trace: the count covers the entries together, and
    // the text of the errors has to tell which template they came from.
    EXPECT_EQ(ErrorCount(), 0) << Errors();
}

// Builds two copies each of four templates under one root and checks that the links inside a copy
// stay inside it. A lookup by name over the whole tree could give the second urchin the first
// one's Point Spawn, a mix-up that a copy spawned alone cannot show.
TEST_F(EnemyContentTest, CopiesBuiltTogetherInALevelEachFindTheirOwnParts) {
    // Built in one go, as a level's objects are: names inside the copies repeat.
    nlohmann::json pair = {{"name", "Pairs"}, {"children", nlohmann::json::array()}};
    // Eight copies, 15 apart: urchins at 0 and 15, gulls at 30 and 45, snappers at 60 and 75,
    // jellyfish at 90 and 105.
    float x = 0;
    for (const char* t : {"urchin", "gull", "snapper", "jellyfish"}) {
        for (int i = 0; i < 2; ++i) {
            pair["children"].push_back({{"template", t},
                                        {"name", std::string(t) + " " + std::to_string(i)},
                                        {"position", {x, 20}}});
            x += 15;
        }
    }
    // One call builds the root and its eight children; spawning the copies one at a time would not
    // bring the repeated names into the same build.
    GameObject* root = engine->SpawnDescription(pair, "test");
    ASSERT_NE(root, nullptr);
    Run(2);
    // What to check is decided by the components a copy has, not by its name, so a block whose
    // component is absent is skipped.
    for (GameObject* o : root->children()) {
        SCOPED_TRACE(o->name);
        if (auto* e = o->GetComponent<EnemyAI>(); e && e->isUseProjectile) {
            EXPECT_EQ(e->PointSpawn.get(), o->FindChild("Point Spawn"));
        }
        if (auto* b = o->GetComponent<BirdAI>()) {
            EXPECT_EQ(o->GetComponentInChildren<BirdDetectPlayerHelper>()->bird.get(), b);
        }
        if (auto* f = o->GetComponent<MonsterFish>()) {
            EXPECT_EQ(o->GetComponentInChildren<MonsterFishDetect>()->monster.get(), f);
        }
        if (auto* m = o->GetComponentInChildren<MonsterIV>()) {
            EXPECT_EQ(m->linePoint.get(), o->FindChild("Line Point"));
            EXPECT_EQ(o->GetComponentInChildren<DetectMonsterFalling>()->monsterIV.get(), m->rig);
            const Vec3 p = o->FindChild("Line Point")->transform().position();
            // The anchor must equal the point's world position. The two jellyfish stand 15 apart,
            // so an anchor taken from the other copy would be off by 15 in x.
            EXPECT_EQ(m->springJoint->connectedAnchor, (Vec2{p.x, p.y}))
                << "its spring hangs from its own point";
        }
    }
    EXPECT_EQ(ErrorCount(), 0) << Errors();
}

// Loads the fixture level, checks its pictures once play has begun, then lets the hero walk right
// for 481 frames and expects lost health but no logged error.
TEST_F(EnemyContentTest, TheFixtureLevelPlaysWithoutAnError) {
    ASSERT_TRUE(engine->LoadSceneNow("enemies-fixture"));
    Run(121);  // through the start screen into play
    // Fatal, because a walk in a level that is not being played yet would prove nothing.
    ASSERT_EQ(GameManager::Instance(*engine)->State, GameManager::GameState::Playing);
    // ExpectRealPictures goes down through the children itself, so starting from the roots visits
    // an object once instead of again for each of its ancestors.
    for (GameObject* o : engine->AllObjects())
        if (!o->parent()) ExpectRealPictures(*o);
    // The hero walks right into whatever waits there.
    InputFrame right;
    right.Press(Action::Right);
    Run(1, right);
    // Next() gives the input that follows the press, for another 480 frames; passing the first
    // input again would repeat the press in each of them.
    Run(60 * 8, right.Next());
    EXPECT_EQ(ErrorCount(), 0) << Errors();
    EXPECT_LT(AsPlayer(GameManager::Instance(*engine)->Player.get())->Health,
              AsPlayer(GameManager::Instance(*engine)->Player.get())->maxHealth)
        << "something hurt the hero on the way";
}

/// The enemies and traps of a loaded level, by kind.
std::map<std::string, int> HostilesOf(const Engine& engine) {
    // A kind that does not occur gets no entry, so readers that use operator[] see 0 for it.
    std::map<std::string, int> kinds;
    for (GameObject* o : engine.AllObjects()) {
        // Looking at root objects alone keeps the parts of one creature from being counted again.
        if (o->parent()) continue;
        // An EnemyAI is either a flyer or a walker, but the checks after this one are independent
        // of it: a root with an EnemyAI and a MonsterIV beneath it adds one to walker and one to
        // hanging, and so two to the total.
        if (o->GetComponent<EnemyAI>()) ++kinds[o->GetComponent<BirdAI>() ? "flyer" : "walker"];
        // Joined by "or", so an object adds one to fire however many of the three it has.
        if (o->GetComponent<FlameFire>() || o->GetComponent<FireBallAI>() ||
            o->GetComponent<FireEvil>())
            ++kinds["fire"];
        if (o->GetComponent<FishAI>() || o->GetComponent<MonsterFish>()) ++kinds["fish"];
        // The component may sit on a child, which this loop passes over, so the search starts at
        // the root and includes what is below it.
        if (o->GetComponentInChildren<MonsterIV>()) ++kinds["hanging"];
        if (o->GetComponent<AutoSpawn>()) ++kinds["spawner"];
        if (o->GetComponent<PathedProjectileSpawner>()) ++kinds["stream"];
    }
    return kinds;
}

// Adds up the counts of the kinds: 3 walkers and 2 fish give 5, and an empty map gives 0.
int Total(const std::map<std::string, int>& kinds) {
    int n = 0;
    for (const auto& [kind, count] : kinds) n += count;
    return n;
}

/// Each level has more enemies and traps than the one before it in its chain, and within a
/// world no kind of them drops out. The levels are one chain, the boss levels another (the
/// boss levels of Worlds 2 and 3 join it when they are listed).
TEST_F(EnemyContentTest, EachLevelIsHarderThanTheOneBeforeItInItsChain) {
    // Has to come before the loops, which look the levels up by name.
    InstallTiledScenes(*engine, GameLevelBindings());
    const std::vector<std::vector<std::string>> chains = {
        {"level-1-1", "level-1-2", "level-1-3", "level-2-1", "level-2-2", "level-2-3", "level-3-1",
         "level-3-2", "level-3-3"},
        {"level-1-4", "level-2-4", "level-3-4"},
    };
    std::map<std::string, std::map<std::string, int>> hostiles;
    for (const std::vector<std::string>& chain : chains) {
        std::map<std::string, int> before;
        // No level name holds a zero character, so the first level of a chain skips the same-world
        // check, and its total has to beat just the 0 of an empty map.
        char world = 0;
        for (const std::string& name : chain) {
            SCOPED_TRACE(name);
            // A level that is not found leaves before and world as they were, so the next one is
            // compared with the last level that loaded. level-1-4 is exempt from skipping: it goes
            // on to the load, which must succeed.
            if (name != "level-1-4" && !engine->scenes().Find(name)) {
                EXPECT_EQ(name.back(), '4') << "only a boss level may be still to come";
                continue;
            }
            ASSERT_TRUE(engine->LoadSceneNow(name));
            Run(2);
            std::map<std::string, int> kinds = HostilesOf(*engine);
            EXPECT_GT(Total(kinds), Total(before)) << "more enemies than the level before";
            // Character 6 is the world's digit: level-2-1 gives '2'. It follows level-1-3, so
            // there the world differs and kinds may drop out. In the boss chain the world changes
            // with each level, so the check never runs there.
            if (name[6] == world) {
                // A kind that is missing from kinds is added with 0 by operator[] and so fails.
                // The total was taken before this, and a 0 would not change it.
                for (const auto& [kind, count] : before)
                    EXPECT_GT(kinds[kind], 0) << kind << " dropped out of the world";
            }
            EXPECT_GT(kinds["walker"], 0);
            world = name[6];
            before = kinds;
            // Kept by name for the checks after the loops, which ask for certain kinds in certain
            // levels.
            hostiles[name] = kinds;
        }
    }
    // World 1 ends with every kind of it; the reef has its fish, fire and currents, the cliffs
    // their gulls, hanging spiders and stone throwers.
    for (const char* kind : {"walker", "flyer", "fire", "hanging", "spawner"})
        EXPECT_GT(hostiles["level-1-4"][kind], 0) << kind;
    // A kind without an entry reads as 0 here and fails, and so does a level that was not stored.
    for (const char* level : {"level-2-1", "level-2-2", "level-2-3"})
        for (const char* kind : {"fish", "fire", "stream"})
            EXPECT_GT(hostiles[level][kind], 0) << level << " " << kind;
    for (const char* level : {"level-3-1", "level-3-2", "level-3-3"})
        for (const char* kind : {"flyer", "hanging", "spawner"})
            EXPECT_GT(hostiles[level][kind], 0) << level << " " << kind;
    EXPECT_EQ(ErrorCount(), 0) << Errors();
}

}  // namespace
}  // namespace kelp
