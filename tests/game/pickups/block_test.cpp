// Blocks bumped from below: who bumps them, what each bump and the last one do, enemies on
// top, respawn, and the debris of a broken block.
#include <cmath>

#include "game/objects/block_destroy_effect.h"
#include "pickups_fixture.h"

namespace kelp::testing {
namespace {

using Tyle = Block::BlockTyle;

TEST_F(PickupsTest, ADestroyableBlockWithoutTreasureBreaksAtTheFirstBump) {
    Block* b = MakeBlock({});
    Settle();
    // Noted after the block has settled, so the difference below is what the bump alone paid.
    const int points = gm->Point;

    Bump(b);

    EXPECT_FALSE(b->gameObject().activeSelf());
    EXPECT_EQ(b->currentHitLeft, 0);
    EXPECT_EQ(probe->velocity, (Vec3{2, 0, 0})) << "the rise stops; the run goes on";
    EXPECT_EQ(Hits(b), 1);
    EXPECT_EQ(Sounds("block destroy"), 1);
    EXPECT_FLOAT_EQ(VolumeOf("block destroy"), 0.5f);
    // The block holds no treasure, so the breaking sound is the one to be heard; a released
    // treasure would replace it.
    EXPECT_EQ(Sounds("block spawn"), 0);
    EXPECT_EQ(gm->Point, points + 100);
    std::vector<Shown> texts = FloatingTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "100");
    EXPECT_EQ(texts[0].color, kWhite);
    EXPECT_EQ(texts[0].at, (Vec2{0, 3}));
    std::vector<GameObject*> debris = Named("Debris");
    ASSERT_EQ(debris.size(), 1u);
    EXPECT_EQ(At(debris[0]), (Vec2{0, 3}));
}

TEST_F(PickupsTest, ABlockWorthNoPointsBreaksSilentlyOnTheScore) {
    BlockSpec s;
    // Zero points must also suppress the floating text, rather than show a "0".
    s.pointToAdd = 0;
    s.debris = false;
    Block* b = MakeBlock(s);
    Settle();
    const int points = gm->Point;
    Bump(b);
    EXPECT_FALSE(b->gameObject().activeSelf());
    EXPECT_EQ(gm->Point, points);
    EXPECT_TRUE(FloatingTexts().empty());
    EXPECT_EQ(ErrorCount(), 0) << "no debris template is no fault";
}

TEST_F(PickupsTest, ATreasureReleasedOnTheBreakingBumpPlaysOnlyTheSpawnSound) {
    BlockSpec s;
    s.treasure = {Marker("Treasure")};
    Block* b = MakeBlock(s);
    Settle();
    const int points = gm->Point;

    Bump(b);

    std::vector<GameObject*> treasure = Named("Treasure");
    ASSERT_EQ(treasure.size(), 1u);
    // The block's top is at 3.5625, so the treasure appears half a unit above it.
    EXPECT_EQ(At(treasure[0]), (Vec2{0, 4.0625f})) << "at the spawn point";
    EXPECT_FLOAT_EQ(treasure[0]->transform().rotation(), 0);
    EXPECT_EQ(Sounds("block spawn"), 1);
    EXPECT_EQ(Sounds("block destroy"), 0);
    EXPECT_FALSE(b->gameObject().activeSelf());
    EXPECT_EQ(gm->Point, points + 100);
    EXPECT_EQ(CountNamed("Debris"), 1);
}

TEST_F(PickupsTest, AnEmptyTreasureEntryReleasesNothing) {
    BlockSpec s;
    // The list is not empty but the entry drawn from it is null. That has to count as no release,
    // or the bump would play the spawn sound for nothing.
    s.treasure = {nullptr};
    Block* b = MakeBlock(s);
    Settle();
    Bump(b);
    EXPECT_EQ(Sounds("block spawn"), 0);
    EXPECT_EQ(Sounds("block destroy"), 1) << "nothing was released on the breaking bump";
    EXPECT_FALSE(b->gameObject().activeSelf());
}

TEST_F(PickupsTest, ARockyBlockReleasesATreasurePerBumpThenStaysUsedAndIgnoresBumps) {
    BlockSpec s;
    s.type = Tyle::Rocky;
    s.maxHit = 3;
    s.treasure = {Marker("Treasure")};
    Block* b = MakeBlock(s);
    Settle();
    const SpriteRef look = b->spriteRenderer->sprite;
    // The block keeps its first look in oldSprite while spriteRenderer later shows the used one.
    ASSERT_EQ(b->oldSprite, look);
    const int points = gm->Point;

    for (int bump = 1; bump <= 3; ++bump) {
        SCOPED_TRACE(bump);
        Bump(b);
        EXPECT_EQ(CountNamed("Treasure"), bump);
        EXPECT_EQ(Hits(b), bump);
        EXPECT_EQ(b->currentHitLeft, 3 - bump);
        EXPECT_EQ(probe->velocity.y, 0);
        // The look changes on the bump that takes the last hit, not on the one after it: hits left
        // go 2, 1, 0 and the sprite changes at 0.
        EXPECT_EQ(b->spriteRenderer->sprite->name, bump < 3 ? "block" : "used block");
    }
    EXPECT_TRUE(b->gameObject().activeSelf());
    EXPECT_EQ(gm->Point, points) << "a rocky block pays no points";
    EXPECT_EQ(Sounds("block destroy"), 0);

    // Sent with its own velocity, so an untouched {1, 9, 0} shows that the block did not react. A
    // bump that counts would have set y to 0.
    Bump(b, {1, 9, 0});
    EXPECT_EQ(probe->velocity, (Vec3{1, 9, 0})) << "a used-up block does not even stop the player";
    EXPECT_EQ(CountNamed("Treasure"), 3);
    EXPECT_EQ(Hits(b), 3);
    EXPECT_EQ(Sounds("block spawn"), 3);
}

TEST_F(PickupsTest, HitsBelowOneCountAsOne) {
    // Without the lower limit, a block set to 0 or -3 would begin with no hits left and ignore
    // bumps like a used one.
    for (int maxHit : {0, -3}) {
        SCOPED_TRACE(maxHit);
        for (Tyle type : {Tyle::Destroyable, Tyle::Rocky}) {
            BlockSpec s;
            s.type = type;
            s.maxHit = maxHit;
            s.debris = false;
            Block* b = MakeBlock(s);
            Settle();
            EXPECT_EQ(b->currentHitLeft, 1);
            Bump(b);
            EXPECT_EQ(b->currentHitLeft, 0);
            // Both kinds use up their single hit, but just the rocky one stays in the level.
            EXPECT_EQ(b->gameObject().activeSelf(), type == Tyle::Rocky);
            // The next block is made at the same place, so this one has to be gone first; the
            // frame lets the removal take effect.
            engine->Destroy(&b->gameObject());
            Run(1);
        }
    }
}

TEST_F(PickupsTest, TreasuresAreDrawnFromEveryEntry) {
    BlockSpec s;
    s.type = Tyle::Rocky;
    s.maxHit = 60;
    s.treasure = {Marker("A"), Marker("B"), Marker("C")};
    Block* b = MakeBlock(s);
    Settle();
    for (int i = 0; i < 60; ++i) Bump(b);
    EXPECT_EQ(CountNamed("A") + CountNamed("B") + CountNamed("C"), 60);
    // About 20 each; fewer than 8 of one would be a bias, not chance.
    for (const char* n : {"A", "B", "C"}) EXPECT_GE(CountNamed(n), 8) << n;
}

// --- who bumps ---------------------------------------------------------------------------

struct Approach {
    const char* name;
    // The probe's position is at its feet, so a y of -0.45 - kProbeHeight puts its head 0.45 below
    // the block's position. The block's bottom is 0.4375 below, which leaves a gap of 0.0125.
    Vec2 feet;          // relative to the block's position
    const char* layer;  // of the probe
    bool bumps;
    bool deepTrigger = false;  // a trigger reaching further down than the ray
};

TEST_F(PickupsTest, OnlyAPlayerRightBelowTheBlockBumpsIt) {
    const Approach approaches[] = {
        {"right below", {0, -0.45f - kProbeHeight}, "Player", true},
        {"below, off centre but under it", {0.25f, -0.45f - kProbeHeight}, "Player", true},
        {"at the side, head in the trigger", {0.65f, -0.45f - kProbeHeight}, "Player", false},
        {"head in a deep trigger but over half a unit down",
         {0, -0.53f - kProbeHeight},
         "Player",
         false,
         true},
        {"head in a deep trigger within half a unit",
         {0, -0.48f - kProbeHeight},
         "Player",
         true,
         true},
        {"on another layer", {0, -0.45f - kProbeHeight}, "Default", false},
    };
    for (const Approach& a : approaches) {
        SCOPED_TRACE(a.name);
        Block* b = MakeBlock({});
        if (a.deepTrigger) {
            auto* trigger = b->GetComponent<BoxCollider2D>();
            trigger->size = {0.8f, 0.3f};
            // The trigger now reaches from 0.4 to 0.7 below the block's position. Heads at 0.48
            // and 0.53 are both inside it, so the limit of half a unit alone tells them apart.
            trigger->offset = {0, -0.55f};
        }
        Settle();
        // The probe is shared by the rows, so its layer is set for this one and put back to
        // "Player" at the end.
        probe->gameObject().layer = LayerOf(a.layer);
        // Sounds add up over the rows, hence the difference rather than the total.
        const int destroyed = Sounds("block destroy");
        BumpFrom(At(&b->gameObject()) + a.feet);
        EXPECT_EQ(b->gameObject().activeSelf(), !a.bumps);
        EXPECT_EQ(Sounds("block destroy") - destroyed, a.bumps ? 1 : 0);
        // A refused approach must leave the upward speed of 9 alone; a bump takes it to 0.
        EXPECT_EQ(probe->velocity.y, a.bumps ? 0 : 9);
        probe->gameObject().layer = LayerOf("Player");
        engine->Destroy(&b->gameObject());
        Run(1);
    }
}

TEST_F(PickupsTest, BodiesWithoutAPlayerDoNotBump) {
    Block* b = MakeBlock({});
    Settle();
    for (const char* layer : {"Player", "Enemies", "Projectile"}) {
        SCOPED_TRACE(layer);
        // The box is 0.9 high with its centre 0.9 below the block, so its top is 0.45 below, where
        // the probe bumps in the test above. What it lacks is the player, and the "Player" layer
        // does not make up for that.
        GameObject* o = Box("Body", At(&b->gameObject()) - Vec2{0, 0.9f}, layer, {0.6f, 0.9f});
        Run(2);
        engine->Destroy(o);
        Run(1);
    }
    EXPECT_TRUE(b->gameObject().activeSelf());
    EXPECT_EQ(b->currentHitLeft, 1);
    EXPECT_EQ(Hits(b), 0);
}

// --- enemies on top ------------------------------------------------------------------------

TEST_F(PickupsTest, ABumpDealsAFatalHitToEnemiesStandingOnTheBlock) {
    BlockSpec s;
    s.type = Tyle::Rocky;
    // Two hits, so that the second bump below still counts and checks for enemies again.
    s.maxHit = 2;
    Block* b = MakeBlock(s);
    // Set apart from the default of 7, so the force of {0, 4} below must come from this field.
    b->pushEnemyUp = 4;
    // Boxes standing on the block's top (y 3.5625), and one standing on the next block.
    GameObject* onTop = Box("On top", {0.2f, 4.0625f}, "Enemies");
    auto* victim = onTop->AddComponent<DamageSpy>();
    auto* neighbour = Box("Next block over", {1.6f, 4.0625f}, "Enemies")->AddComponent<DamageSpy>();
    auto* friendOnTop =
        Box("A friend on top", {-0.2f, 4.0625f}, "Default")->AddComponent<DamageSpy>();
    Settle();

    Bump(b);

    ASSERT_EQ(victim->blows.size(), 1u);
    EXPECT_EQ(victim->blows[0].damage, 10000);
    EXPECT_EQ(victim->blows[0].force, (Vec2{0, 4}));
    EXPECT_EQ(victim->blows[0].instigator, &b->gameObject());
    EXPECT_TRUE(neighbour->blows.empty()) << "out of the check's radius";
    EXPECT_TRUE(friendOnTop->blows.empty()) << "not on the \"Enemies\" layer";

    Bump(b);
    EXPECT_EQ(victim->blows.size(), 2u) << "every bump checks";
}

TEST_F(PickupsTest, TheEnemyCheckCanBeCalledOnItsOwnAndSkipsWhatCannotBeHurt) {
    Block* b = MakeBlock({});
    // This box is on the right layer and in reach but has nothing that takes damage, so the check
    // has to pass over it and still hit the enemy beside it.
    Box("Enemy crate", {0, 4.0625f}, "Enemies");
    auto* enemy = Box("Enemy", {0.1f, 4.0625f}, "Enemies")->AddComponent<DamageSpy>();
    Settle();
    b->CheckEnemiesOnTop();
    EXPECT_EQ(enemy->blows.size(), 1u);
    EXPECT_EQ(enemy->blows[0].force, (Vec2{0, 7})) << "the default push";
    EXPECT_TRUE(b->gameObject().activeSelf()) << "checking bumps nothing";
}

// --- respawn -------------------------------------------------------------------------------

TEST_F(PickupsTest, ARespawnRestoresEveryBlockOfTheCheckpoint) {
    BlockSpec broken;
    // Restoring has to apply the lower limit of one hit again; copying the 0 back would leave a
    // block that cannot be bumped.
    broken.maxHit = 0;
    broken.debris = false;
    Block* destroyable = MakeBlock(broken);
    BlockSpec rocky;
    rocky.type = Tyle::Rocky;
    rocky.maxHit = 2;
    rocky.at = {4, 3};
    rocky.treasure = {Marker("Treasure")};
    Block* used = MakeBlock(rocky);
    BlockSpec plain;
    plain.at = {8, 3};
    Block* untouched = MakeBlock(plain);
    StartLevel();

    Bump(destroyable);
    Bump(used);
    // The second bump uses up the rocky block, so the respawn has both its hits and its look to
    // restore.
    Bump(used);
    ASSERT_FALSE(destroyable->gameObject().activeSelf());
    ASSERT_EQ(used->spriteRenderer->sprite->name, "used block");

    Respawn();

    EXPECT_TRUE(destroyable->gameObject().activeSelf());
    EXPECT_EQ(destroyable->currentHitLeft, 1);
    EXPECT_EQ(used->currentHitLeft, 2);
    EXPECT_EQ(used->spriteRenderer->sprite->name, "block");
    EXPECT_TRUE(untouched->gameObject().activeSelf());
    EXPECT_EQ(untouched->currentHitLeft, 1);

    Bump(used);
    // Two treasures came out before the respawn and are still in the level; the third is from this
    // bump.
    EXPECT_EQ(CountNamed("Treasure"), 3) << "a restored block pays out again";
    Bump(destroyable);
    EXPECT_FALSE(destroyable->gameObject().activeSelf());
}

// --- a real jump ---------------------------------------------------------------------------

TEST_F(PickupsTest, APlayerJumpingIntoABlockBumpsItOncePerJump) {
    // The ground is 1 high around -0.5, so its top is at 0, where the player's feet start.
    Ground({0, -0.5f}, {20, 1});
    BlockSpec s;
    s.type = Tyle::Rocky;
    // One hit more than there are jumps, so a second bump within a jump would show in the count
    // instead of meeting a used-up block.
    s.maxHit = 3;
    s.at = {0, 2.4375f};  // bottom at 2, within a jump's reach
    s.treasure = {Marker("Treasure")};
    Block* b = MakeBlock(s);
    Player* hero = MakeRealPlayer({0, 0});
    Hold(20);
    ASSERT_TRUE(hero->controller->collisions.below);

    for (int jump = 1; jump <= 2; ++jump) {
        SCOPED_TRACE(jump);
        // The button stays down for the whole rise and the meeting with the block, then is
        // released so that the next press is a new one.
        Press(Action::Jump);
        float top = 0;
        for (int i = 0; i < 60; ++i) {
            Hold(1);
            // The position is at the feet, so the probe's height is added to follow the head. The
            // maximum is kept because the jump peaks somewhere inside the loop.
            top = std::max(top, hero->transform().position().y + kProbeHeight);
        }
        Release(Action::Jump);
        Hold(30);
        EXPECT_LE(top, 2.0f) << "the head stops at the block";
        EXPECT_GT(top, 1.9f);
        EXPECT_EQ(b->currentHitLeft, 3 - jump);
        EXPECT_EQ(CountNamed("Treasure"), jump);
        EXPECT_TRUE(hero->controller->collisions.below) << "back on the ground";
    }
}

TEST_F(PickupsTest, APlayerJumpingIntoADestroyableBlockBreaksItAndPassesOnTheNextJump) {
    Ground({0, -0.5f}, {20, 1});
    BlockSpec s;
    s.at = {0, 2.4375f};  // bottom at 2, within a jump's reach
    Block* b = MakeBlock(s);
    Player* hero = MakeRealPlayer({0, 0});
    Hold(20);
    const int points = gm->Point;
    Press(Action::Jump);
    Hold(40);
    Release(Action::Jump);
    Hold(40);
    EXPECT_FALSE(b->gameObject().activeSelf());
    EXPECT_EQ(gm->Point, points + 100);

    Press(Action::Jump);
    float top = 0;
    for (int i = 0; i < 40; ++i) {
        Hold(1);
        top = std::max(top, hero->transform().position().y + kProbeHeight);
    }
    // The block filled the heights 2 to 3, so a head above 3 has passed through the whole of its
    // former space.
    EXPECT_GT(top, 3.0f) << "nothing is left to stop the head";
}

// --- debris --------------------------------------------------------------------------------

class DebrisTest : public PickupsTest {
  protected:
    // The launch velocity is drawn between min and max, so equal bounds make it certain. Gravity
    // is off by default, which leaves the velocity as launched for the tests to compare.
    BlockDestroyEffect* MakePiece(Vec2 min, Vec2 max, float gravityScale = 0) {
        GameObject* o = engine->CreateObject("Piece");
        o->layer = LayerOf("TransparentFX");
        Place(o, {0, 5});
        o->AddComponent<Rigidbody2D>()->gravityScale = gravityScale;
        o->AddComponent<BoxCollider2D>()->size = {0.3f, 0.3f};
        o->AddComponent<SpriteRenderer>()->color = {1, 0.5f, 0.25f, 1};
        auto* d = o->AddComponent<BlockDestroyEffect>();
        d->forceMin = min;
        d->forceMax = max;
        return d;
    }
};

TEST_F(DebrisTest, APieceFliesOffPassesThroughForAMomentFadesAfterItsTimeAndGoes) {
    BlockDestroyEffect* d = MakePiece({2, 5}, {2, 5});
    d->timeToLive = 0.5f;
    Ref<GameObject> piece(&d->gameObject());
    Settle();  // started, and one update done
    ASSERT_NE(d->rig, nullptr);
    ASSERT_NE(d->col, nullptr);
    EXPECT_EQ(d->rig->velocity, (Vec2{2, 5}));
    EXPECT_FALSE(d->col->enabled()) << "no collisions at first";
    int updates = 1;
    // An update is 0.02 s here. The collider is still off at 0.26 s and on at 0.32 s, so the two
    // checks enclose the moment it is switched on.
    Run(12);  // 13 updates: 0.26 s
    updates += 12;
    EXPECT_FALSE(d->col->enabled());
    Run(3);  // 16 updates: 0.32 s
    updates += 3;
    EXPECT_TRUE(d->col->enabled());

    int fadeStart = 0, goneAt = 0;
    // The limit ends the test if the piece stays for good; goneAt is then still 0 and the last
    // check fails.
    while (updates < 200) {
        Run(1);
        ++updates;
        // Has to come before anything reads the effect, whose pointer is no longer valid once the
        // piece is gone.
        if (!piece) {
            goneAt = updates;
            break;
        }
        // Zero means no fading seen yet, so just the first update with a lower alpha is noted.
        if (!fadeStart && d->alpha < 1) fadeStart = updates;
        const Color c = d->rend->color;
        EXPECT_EQ(c.a, d->alpha);
        EXPECT_EQ(c.r, 1);
        EXPECT_EQ(c.g, 0.5f);
        EXPECT_EQ(c.b, 0.25f);
    }
    // 0.5 s at 0.02 s an update are 25 updates.
    EXPECT_NEAR(fadeStart, 25, 1) << "fading starts once its 0.5 s are over";
    // 0.95 to the power of 58 is 0.0510 and to the power of 59 is 0.0485, so the piece goes once
    // its alpha drops below 0.05. The + 1 counts the first fading update itself.
    EXPECT_EQ(goneAt - fadeStart + 1, 59) << "5% toward 0 a frame: gone at the end of the 59th";
}

TEST_F(DebrisTest, APieceKeepsItsColourUntilItsTime) {
    BlockDestroyEffect* d = MakePiece({-3, 4}, {3, 8});
    Run(90);  // 1.8 s of the default 2
    EXPECT_EQ(d->alpha, 1);
    EXPECT_EQ(d->rend->color, (Color{1, 0.5f, 0.25f, 1}));
    const Vec2 v = d->rig->velocity;
    // The bounds differ here, so the drawn x can be checked against its range but not against one
    // value.
    EXPECT_GE(v.x, -3);
    EXPECT_LE(v.x, 3);
}

TEST_F(DebrisTest, FallingPiecesLandOnTheLevelOnceTheyCollide) {
    Ground({0, -0.5f}, {20, 1});
    BlockDestroyEffect* d = MakePiece({0, 0}, {0, 0}, 1);
    // The 120 updates below are 2.4 s, past the default 2 s; the longer life keeps the piece from
    // fading before it lands.
    d->timeToLive = 10;
    // High enough that the piece is still above the ground when its collider comes on; lower down
    // it could fall through first.
    Place(&d->gameObject(), {0, 2});
    Run(120);
    // The piece is 0.3 high, so its centre rests 0.15 above the ground's top at 0.
    EXPECT_NEAR(d->transform().position().y, 0.15f, 0.05f) << "resting on the ground";
}

}  // namespace
}  // namespace kelp::testing
