// The pickup, block and spring templates and the fixture scene as the game loads them, with
// the sprite atlas, animations and sounds of the content.
#include <gtest/gtest.h>

#include "tests/game/game_test_support.h"

#include <functional>
#include <memory>
#include <string>

#include "engine/audio/audio_output.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/animator.h"
#include "engine/render/sprite_renderer.h"
#include "game/flow/game_manager.h"
#include "game/movement/controller2d.h"
#include "game/movement/player.h"
#include "game/objects/block.h"
#include "game/objects/block_destroy_effect.h"
#include "game/objects/coin.h"
#include "game/objects/give_bullet.h"
#include "game/objects/give_health.h"
#include "game/objects/item_add_point.h"
#include "game/objects/spawn_item.h"
#include "game/objects/spring.h"

namespace kelp {
namespace {

// Runs the game with its real content in a fresh engine for each test and steps it frame by frame
// with one shared input state. Some tests spawn templates by name and look at the parts, sprites
// and sounds on the resulting objects. The scene tests load a fixture scene, wait until play has
// begun, then steer the hero by input and compare the game manager's counters, the played sounds
// and the objects left. Spawned objects need a few frames before their parts can be checked, and
// errors are read from the captured log.
class PickupContentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string err;
        engine = testing::StartContentGame(audio, 5, err);
        ASSERT_NE(engine, nullptr) << err;
    }
    void TearDown() override { engine.reset(); }

    void Run(int frames) {
        // Each frame of one call gets the same input_, and Next() follows only once after the
        // loop. Press and Release therefore step a single frame, so that a fresh press is not fed
        // in repeatedly.
        for (int i = 0; i < frames; ++i) engine->Frame(input_);
        input_ = input_.Next();
    }
    void Press(Action k) {
        input_.Press(k);
        Run(1);
    }
    void Release(Action k) {
        input_.Release(k);
        Run(1);
    }
    static int ErrorCount() { return testing::CapturedErrorCount(); }
    static std::string Errors() { return testing::CapturedErrors(); }
    int CountNamed(const std::string& name) const {
        int n = 0;
        for (GameObject* o : engine->AllObjects())
            if (o->name == name && !o->markedForRemoval()) ++n;
        return n;
    }
    /// Every sprite drawn in the hierarchy exists in the atlas.
    static void ExpectRealSprites(const GameObject& o) {
        for (SpriteRenderer* r : o.GetComponents<SpriteRenderer>()) {
            // A null sprite ends this call before the next line would dereference it. The object's
            // children then go unchecked, but the caller carries on with the siblings.
            ASSERT_NE(r->sprite, nullptr) << o.name;
            EXPECT_FALSE(r->sprite->placeholder) << o.name << ": " << r->sprite->name;
        }
        for (GameObject* c : o.children()) ExpectRealSprites(*c);
    }

    std::unique_ptr<Engine> engine;
    // Filled in by StartContentGame; the fixture reads the played sounds through it and never
    // deletes it.
    SilentAudio* audio = nullptr;
    InputFrame input_;
};

struct TemplateCase {
    const char* name;
    // Gets the root of the spawned object after two frames, when its start has run.
    std::function<void(GameObject&)> check;
};

TEST_F(PickupContentTest, EveryTemplateSpawnsWithItsSpritesSoundsAndParts) {
    const TemplateCase cases[] = {
        {"coin",
         [](GameObject& o) {
             auto* c = o.GetComponent<Coin>();
             ASSERT_NE(c, nullptr);
             EXPECT_EQ(c->sound->name, "coin");
             EXPECT_TRUE(c->isRespawnCheckPoint);
             EXPECT_NE(c->Effect, nullptr);
         }},
        {"coin-item",
         [](GameObject& o) {
             ASSERT_NE(o.GetComponent<SpawnItem>(), nullptr);
             ASSERT_NE(o.GetComponent<Rigidbody2D>(), nullptr);
             // Unlike the coin placed in a level, a coin thrown out during play must not return on
             // a respawn.
             EXPECT_FALSE(o.GetComponent<Coin>()->isRespawnCheckPoint);
         }},
        {"health",
         [](GameObject& o) {
             EXPECT_EQ(o.GetComponent<GiveHealth>()->soundEffect->name, "health");
         }},
        {"ammo",
         [](GameObject& o) { EXPECT_EQ(o.GetComponent<GiveBullet>()->sound->name, "ammo"); }},
        {"gem", [](GameObject& o) { EXPECT_GT(o.GetComponent<ItemAddPoint>()->pointToAdd, 0); }},
        {"block-treasure",
         [](GameObject& o) {
             auto* b = o.GetComponent<Block>();
             ASSERT_NE(b, nullptr);
             EXPECT_EQ(b->blockTyle, Block::BlockTyle::Destroyable);
             EXPECT_EQ(b->Treasure.size(), 1u);
             EXPECT_NE(b->DestroyEffect, nullptr);
             EXPECT_EQ(b->spawnPoint.get(), o.FindChild("Spawn Point"));
             EXPECT_NE(b->anim, nullptr);
             EXPECT_EQ(b->soundDestroy->name, "block-break");
             EXPECT_EQ(b->soundSpawn->name, "block-hit");
         }},
        {"block-rocky",
         [](GameObject& o) {
             auto* b = o.GetComponent<Block>();
             ASSERT_NE(b, nullptr);
             EXPECT_EQ(b->blockTyle, Block::BlockTyle::Rocky);
             // The full count before any hit; the scene test below uses it up in three jumps.
             EXPECT_EQ(b->currentHitLeft, 3);
             ASSERT_NE(b->imageBlockStatic, nullptr);
             EXPECT_FALSE(b->imageBlockStatic->placeholder);
             // With one picture in both fields, the change to the used look could not be seen.
             EXPECT_NE(b->imageBlockStatic, b->oldSprite);
         }},
        {"block-used", [](GameObject& o) { EXPECT_EQ(o.GetComponent<Block>(), nullptr); }},
        {"block-debris",
         [](GameObject& o) {
             EXPECT_EQ(o.children().size(), 4u);
             for (GameObject* piece : o.children())
                 EXPECT_NE(piece->GetComponent<BlockDestroyEffect>(), nullptr);
         }},
        {"spring",
         [](GameObject& o) {
             auto* s = o.GetComponent<Spring>();
             ASSERT_NE(s, nullptr);
             EXPECT_GT(s->pushUp, 0);
             EXPECT_NE(s->anim, nullptr);
             EXPECT_EQ(s->soundEffect->name, "spring");
         }},
        {"pickup-sparkle", [](GameObject& o) { EXPECT_NE(o.GetComponent<Animator>(), nullptr); }},
    };
    // The loop removes nothing, so each template gets its own place 4 units further right: coin at
    // 0, coin-item at 4, and so on to pickup-sparkle at 40.
    float x = 0;
    for (const TemplateCase& c : cases) {
        SCOPED_TRACE(c.name);
        TemplateRef t = engine->templates().Get(c.name);
        ASSERT_NE(t, nullptr);
        GameObject* o = engine->Spawn(t, Vec3{x, 10, 0});
        ASSERT_NE(o, nullptr);
        Run(2);  // started, animators showing their first frames
        ExpectRealSprites(*o);
        c.check(*o);
        // The loop does not clear the log, so an error from one template also fails the cases
        // after it.
        EXPECT_EQ(ErrorCount(), 0) << Errors();
        x += 4;
    }
}

// Both blocks have a child with the same name. A lookup by name across the whole scene would hand
// both the same spawn point, so the search has to stay within each block's own children.
TEST_F(PickupContentTest, BlocksOfOneTemplateEachFindTheirOwnSpawnPoint) {
    TemplateRef t = engine->templates().Get("block-rocky");
    GameObject* a = engine->Spawn(t, Vec3{0, 3, 0});
    GameObject* b = engine->Spawn(t, Vec3{5, 3, 0});
    Run(2);
    EXPECT_EQ(a->GetComponent<Block>()->spawnPoint.get(), a->FindChild("Spawn Point"));
    EXPECT_EQ(b->GetComponent<Block>()->spawnPoint.get(), b->FindChild("Spawn Point"));
}

class PickupSceneTest : public PickupContentTest {
  protected:
    void SetUp() override {
        PickupContentTest::SetUp();
        ASSERT_TRUE(engine->LoadSceneNow("pickups-fixture"));
        Run(121);  // through the start screen into play
        ASSERT_EQ(gm().State, GameManager::GameState::Playing);
        ASSERT_EQ(ErrorCount(), 0) << Errors();
    }
    GameManager& gm() { return *GameManager::Instance(*engine); }
    Player& hero() { return *AsPlayer(gm().Player.get()); }
    float HeroX() { return hero().transform().position().x; }
    void StandAt(float x) {
        hero().transform().SetPosition(Vec3{x, 0, 0});
        Run(10);
        // Ten frames let the hero settle, and contact below shows that it stands on something a
        // jump can start from. A failure here ends only this helper, not the test that called it.
        ASSERT_TRUE(hero().controller->collisions.below);
    }
    /// One full jump and the landing after it.
    void Jump() {
        // Press and Release each add a frame, so a jump takes 1 + 40 + 1 + 40 = 82 frames.
        Press(Action::Jump);
        Run(40);
        Release(Action::Jump);
        Run(40);
    }
};

TEST_F(PickupSceneTest, WalkingRightCollectsTheRowOfPickups) {
    const int coins = gm().Coin, points = gm().Point, bullets = gm().Bullet;
    input_.Press(Action::Right);
    // The press made above reaches the engine with the first Run here. The limit of 600 frames
    // ends the walk if the hero gets stuck, and the check on HeroX then reports it.
    for (int i = 0; i < 600 && HeroX() < 11; ++i) Run(1);
    Release(Action::Right);
    ASSERT_GE(HeroX(), 11);

    EXPECT_EQ(gm().Coin, coins + 3);
    EXPECT_EQ(gm().Bullet, bullets + 3);
    // 130 points in all: three coins at 25, 5 with the ammo and 50 for the gem. The heart adds
    // none.
    EXPECT_EQ(gm().Point, points + 3 * 25 + 5 + 50);
    EXPECT_EQ(hero().Health, hero().maxHealth);
    for (const char* name : {"Coin 1", "Coin 2", "Coin 3", "Health", "Ammo", "Gem"})
        EXPECT_EQ(engine->Find(name), nullptr) << name << " is switched off";
    EXPECT_EQ(audio->Count("coin"), 4);  // three coins and the gem
    EXPECT_EQ(audio->Count("health"), 1);
    EXPECT_EQ(audio->Count("ammo"), 1);
    EXPECT_EQ(ErrorCount(), 0) << Errors();
}

TEST_F(PickupSceneTest, JumpingUnderTheTreasureBlockBreaksItIntoDebrisAndACoin) {
    GameObject* block = engine->Find("Treasure Block");
    ASSERT_NE(block, nullptr);
    StandAt(13);
    const int points = gm().Point;
    Press(Action::Jump);
    // Stops in the frame the block goes off, so that the debris is looked up while it still
    // exists.
    for (int i = 0; i < 40 && block->activeSelf(); ++i) Run(1);
    EXPECT_FALSE(block->activeSelf());
    EXPECT_GE(gm().Point - points, 100);
    EXPECT_EQ(audio->Count("block-hit"), 1);
    // A block that releases a treasure plays soundSpawn, here block-hit, in place of soundDestroy.
    EXPECT_EQ(audio->Count("block-break"), 0) << "a treasure came out";
    // A Ref turns false once its object is gone, which a plain pointer could not show after the
    // wait below.
    Ref<GameObject> debris(engine->Find("Block Debris"));
    ASSERT_TRUE(debris);
    EXPECT_EQ(debris->children().size(), 4u);
    // Five seconds at 60 frames each, with ten frames to spare.
    Run(5 * 60 + 10);
    EXPECT_FALSE(debris) << "the pieces and their holder are gone";
    EXPECT_EQ(CountNamed("Coin Item"), 0) << "the released coin is gone after its time";
    EXPECT_EQ(ErrorCount(), 0) << Errors();
}

TEST_F(PickupSceneTest, TheRockyBlockTakesThreeJumpsThenLooksUsed) {
    GameObject* o = engine->Find("Rocky Block");
    ASSERT_NE(o, nullptr);
    auto* block = o->GetComponent<Block>();
    auto* look = o->GetComponent<SpriteRenderer>();
    StandAt(15);
    // The hits left go 2, 1, 0 and stay 0. The fourth jump shows that a used block no longer
    // reacts, which is also why only three hit sounds are expected.
    for (int jump = 1; jump <= 4; ++jump) {
        SCOPED_TRACE(jump);
        Jump();
        EXPECT_EQ(block->currentHitLeft, std::max(0, 3 - jump));
        EXPECT_EQ(look->sprite->name, jump < 3 ? "block-rocky" : "block-used");
    }
    EXPECT_EQ(audio->Count("block-hit"), 3);
    EXPECT_TRUE(o->activeSelf());
}

}  // namespace
}  // namespace kelp
