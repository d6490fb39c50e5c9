// The player, stepped headless in small fixture scenes: jumps, air jumps, wall slides and
// wall jumps, damage, attacks, touch controls and the jump assists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/replay.h"
#include "engine/physics/collider.h"
#include "engine/render/sprite_renderer.h"
#include "engine/store/key_value_store.h"
#include "game/combat/i_can_take_damage.h"
#include "game/combat/kill_player_on_touch.h"
#include "game/combat/projectile.h"
#include "game/flow/assist_settings.h"
#include "game/flow/game_manager.h"
#include "game/game_types.h"
#include "game/movement/camera_follow.h"
#include "game/movement/controller2d.h"
#include "game/movement/controller_input.h"
#include "game/movement/melee_attack.h"
#include "game/movement/player.h"
#include "game/movement/range_attack.h"

namespace kelp {
namespace {

/// Counts the damage it takes.
class Dummy : public Component, public ICanTakeDamage {
  public:
    // The counter adds up over the dummy's life, while the other fields keep only the latest hit,
    // so a test that lands several hits can check the details of the last one only.
    void TakeDamage(float damage, Vec2 force, GameObject* instigator) override {
        ++hits;
        last = damage;
        lastForce = force;
        lastInstigator = instigator;
    }
    int hits = 0;
    float last = 0;
    Vec2 lastForce{};
    GameObject* lastInstigator = nullptr;
};

// googletest builds a new fixture for each test, so the engine, its scene and the held input start
// afresh. The type registry is global and outlives them.
class PlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        log::SetConsole(false);
        log::ClearCaptured();
        RegisterGameTypes();
        // An earlier test in the same process may have registered the name already, so it is
        // looked up first.
        if (!Registry::Global().Find("TestDummy")) Registry::Global().Register<Dummy>("TestDummy");
    }

    // The box is centred on the given point. A floor at y = -0.5 that is 1 high therefore has its
    // top at y = 0, and a wall at x = 1.5 that is 1 wide has its near face at x = 1.
    GameObject* Solid(const char* name, Vec2 center, Vec2 size) {
        GameObject* o = engine.CreateObject(name);
        o->layer = *Layers::Index("Ground");
        o->transform().SetPosition({center.x, center.y, 0});
        o->AddComponent<BoxCollider2D>()->size = size;
        return o;
    }
    // The position is that of the feet: the box is 0.6 wide and reaches from there 0.9 up. Beside
    // a wall face at x = 1, a player at x = 0.6 starts with a gap of 0.1.
    Player* MakePlayer(Vec2 at, int jumps = 1) {
        GameObject* o = engine.CreateObject("Player");
        o->layer = *Layers::Index("Player");
        o->transform().SetPosition({at.x, at.y, 0});
        auto* box = o->AddComponent<BoxCollider2D>();
        box->size = {0.6f, 0.9f};
        box->offset = {0, 0.45f};
        // Only the Ground layer blocks the mover, so the dummies and enemies of the tests never
        // stand in its way.
        o->AddComponent<Controller2D>()->collisionMask = Layers::Mask({"Ground"});
        auto* p = o->AddComponent<Player>();
        p->numberOfJumpMax = jumps;
        p->maxHealth = 5;
        // The three wall jump speeds are set here so that the tests can expect exact numbers. The
        // x parts are written as positive sizes; the sign comes from the side the wall is on.
        p->wallJumpClimb = {7.5f, 16};
        p->wallJumpOff = {8.5f, 7};
        p->wallLeap = {18, 17};
        o->AddComponent<MeleeAttack>();
        o->AddComponent<RangeAttack>();
        p->Awake();  // the mover and animator lookup, as the creation hook does
        return p;
    }
    GameManager* MakeGameManager() {
        GameObject* o = engine.CreateObject("GameManager");
        return o->AddComponent<GameManager>();
    }
    // Sends the given input, by default none, and leaves current_ alone. Keys still held in
    // current_ are thus let go for these frames and come back with the next Hold, Press or
    // Release.
    void Run(int frames, const InputFrame& held = {}) {
        for (int i = 0; i < frames; ++i) engine.Frame(held);
    }
    // Takes one frame itself, which counts in tests that measure time. Next() turns the frame just
    // sent into the one to go on with, so a following Hold keeps the key down without pressing it
    // anew.
    void Press(Action k) {
        InputFrame f = current_;
        f.Press(k);
        engine.Frame(f);
        current_ = f.Next();
    }
    // Also uses up a frame. Press followed at once by Release is the shortest jump these helpers
    // can make.
    void Release(Action k) {
        InputFrame f = current_;
        f.Release(k);
        engine.Frame(f);
        current_ = f.Next();
    }
    void Hold(int frames) {
        for (int i = 0; i < frames; ++i) engine.Frame(current_);
    }
    float Y(Player* p) { return p->transform().position().y; }
    float X(Player* p) { return p->transform().position().x; }

    Engine engine;
    InputFrame current_;
};

TEST_F(PlayerTest, DefaultJumpPhysics) {
    Solid("Floor", {0, -0.5f}, {40, 1});
    Player* p = MakePlayer({0, 0});
    Run(10);
    // The numbers belong together: a rise of 3 units in 0.4 s needs a gravity of 2 * 3 / 0.16 =
    // 37.5 and a start speed of 37.5 * 0.4 = 15. The lowest jump speed is the square root of 2 *
    // 37.5 * 1, or 8.660, enough for 1 unit.
    EXPECT_FLOAT_EQ(p->gravity, -37.5f);
    EXPECT_FLOAT_EQ(p->maxJumpVelocity, 15);
    EXPECT_NEAR(p->minJumpVelocity, 8.660f, 1e-3);
    ASSERT_TRUE(p->controller->collisions.below);
    float y0 = Y(p);
    Press(Action::Jump);
    float peak = y0;
    int peakFrame = 0;
    // Jump stays held throughout, since letting go would cap the rise. The count starts at 1
    // because Press has already stepped a frame. Up and down take about 48 frames, so the peak,
    // near frame 24, is inside the loop.
    for (int i = 1; i < 60; ++i) {
        Hold(1);
        if (Y(p) > peak) {
            peak = Y(p);
            peakFrame = i;
        }
    }
    EXPECT_NEAR(peak - y0, 3.0f, 0.15f) << "a full jump peaks about 3 units up";
    EXPECT_NEAR(peakFrame / 60.0f, 0.4f, 0.05f) << "after about 0.4 s";

    Run(60);  // back on the floor
    Press(Action::Jump);
    Release(Action::Jump);
    // One frame of gravity takes 37.5 / 60 = 0.625 off the speed, so the capped jump may read
    // 8.035 here. The lower bound of 7.5 leaves room for that and still rules out a jump that was
    // cancelled.
    EXPECT_LE(p->velocity.y, p->minJumpVelocity) << "a released jump is capped";
    EXPECT_GT(p->velocity.y, 7.5f);
}

TEST_F(PlayerTest, AirJumpsFollowNumberOfJumpMax) {
    for (int jumps : {1, 2}) {
        SCOPED_TRACE(jumps);
        Solid("Floor", {0, -0.5f}, {400, 1});
        // The two rounds stand at x = 50 and x = 100, both on the floor that runs from -200 to
        // 200.
        Player* p = MakePlayer({jumps * 50.0f, 0}, jumps);
        Run(10);
        Press(Action::Jump);
        Release(Action::Jump);
        Hold(10);
        float vBefore = p->velocity.y;
        Press(Action::Jump);
        if (jumps == 1) {
            EXPECT_LT(p->velocity.y, vBefore) << "no air jump: gravity goes on";
            EXPECT_EQ(p->numberOfJumpLeft, 0);
        } else {
            // An air jump starts at the lowest jump speed even though the key is still down, and
            // the frame that Press steps then takes its gravity: 8.660 - 0.625 = 8.035.
            EXPECT_NEAR(p->velocity.y, p->minJumpVelocity + p->gravity / 60, 0.01f)
                << "air jump speed";
            // The count still reads 1 here, and yet the next press gives no jump. It must not be
            // read as the number of air jumps still to come.
            EXPECT_EQ(p->numberOfJumpLeft, 1);
            float v = p->velocity.y;
            Hold(1);
            Press(Action::Jump);
            // A refused press leaves gravity at work, so the speed has to be lower than before. A
            // second air jump would have set it back up to about 8.
            EXPECT_LT(p->velocity.y, v) << "only one air jump";
        }
        Release(Action::Jump);
        engine.Destroy(&p->gameObject());
        Run(1);
    }
}

TEST_F(PlayerTest, WallSlideIsCappedAndStickingNeedsAQuarterSecondOfPushAway) {
    Solid("Floor", {0, -0.5f}, {40, 1});
    Solid("Wall", {1.5f, 10}, {1, 20});
    Player* p = MakePlayer({0.6f, 8});
    InputFrame right;
    right.actionHeld[static_cast<size_t>(Action::Right)] = true;
    current_ = right;
    Hold(40);
    ASSERT_TRUE(p->controller->collisions.right);
    EXPECT_TRUE(p->wallSliding);
    // The cap comes before the frame's gravity is added, so the speed read after a frame may
    // exceed it by 0.625. The last term only absorbs rounding.
    EXPECT_GE(p->velocity.y, -p->wallSlideSpeedMax + p->gravity / 60 - 1e-3f)
        << "capped, plus one frame";
    // Push away: stuck for 0.25 s, then loose.
    InputFrame left;
    left.actionHeld[static_cast<size_t>(Action::Left)] = true;
    current_ = left;
    float x0 = X(p);
    // 0.25 s is 15 frames. After 10 the player must not have moved sideways; the 12 that follow
    // make 22, past the limit. The push has no break between the two checks, so the time runs on.
    Hold(10);
    EXPECT_NEAR(X(p), x0, 1e-3) << "still stuck after 1/6 s";
    Hold(12);
    EXPECT_LT(X(p), x0 - 0.01f) << "loose after 0.25 s of continuous push";
}

TEST_F(PlayerTest, TheWeaponIsNotDrawnInsideTheWallThePlayerIsAgainst) {
    struct Case {
        const char* name;
        float side;  // of the wall: +1 right, -1 left
        Action toward, away;
    } cases[] = {{"wall on the right", 1, Action::Right, Action::Left},
                 {"wall on the left", -1, Action::Left, Action::Right}};
    // Sets the held state alone, without the press that Press() would add; that is enough to walk
    // and to push against a wall.
    auto holding = [](Action a) {
        InputFrame f;
        f.actionHeld[static_cast<size_t>(a)] = true;
        return f;
    };
    // The left case mirrors the right one: the wall, the start and both keys change sides
    // together, so a rule that works for one facing only fails in one of the rounds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* floor = Solid("Floor", {0, -0.5f}, {40, 1});
        GameObject* wall = Solid("Wall", {c.side * 1.5f, 10}, {1, 20});
        Player* p = MakePlayer({c.side * 0.2f, 0});
        // The weapon in the hand, held out in front, as the character carries it.
        GameObject* weapon = engine.CreateObject("Melee Weapon", &p->gameObject());
        // At the wall the player's centre is 0.3 from its face, at 0.7 of 1.0 in the right-hand
        // case. The weapon is then at 1.2, which is 0.2 inside the wall.
        weapon->transform().localPosition = {0.5f, 0.45f, 0};
        auto* picture = weapon->AddComponent<SpriteRenderer>();
        p->GetComponent<MeleeAttack>()->MeleePoint = weapon;
        Run(2);
        EXPECT_TRUE(picture->enabled()) << "in the open";

        current_ = holding(c.toward);
        Hold(20);
        // The checks that follow mean something only in real contact, so a player that has not
        // reached the wall ends the test here.
        ASSERT_TRUE(c.side > 0 ? p->controller->collisions.right : p->controller->collisions.left);
        EXPECT_FALSE(picture->enabled()) << "standing at the wall, facing it";

        // Press starts from current_, so the key toward the wall stays down during the jump and
        // the player keeps its contact.
        Press(Action::Jump);
        Hold(5);
        ASSERT_GT(p->velocity.y, 0);
        EXPECT_FALSE(picture->enabled()) << "jumping up along the wall";
        Release(Action::Jump);
        Hold(40);
        // The short jump has turned into a fall by now, and the slide is a state of its own in
        // which the weapon must stay hidden too.
        ASSERT_TRUE(p->wallSliding);
        EXPECT_FALSE(picture->enabled()) << "sliding down it";

        current_ = holding(c.away);  // turned away, still stuck to the wall for a moment
        // Three frames are 0.05 s, well inside the 0.25 s for which the wall holds on. The facing
        // has changed but the place has not, so what decides is the side the weapon is on, not the
        // contact.
        Hold(3);
        ASSERT_TRUE(p->wallSliding);
        EXPECT_TRUE(picture->enabled()) << "held out over the open side";

        current_ = holding(c.toward);
        Hold(3);
        EXPECT_FALSE(picture->enabled());
        Hold(200);  // down the wall to the floor
        // On the floor the player is no longer sliding, but the wall is still in front of it.
        // Hiding tied to wallSliding alone would show the weapon again here.
        ASSERT_TRUE(p->controller->collisions.below);
        EXPECT_FALSE(picture->enabled());

        current_ = holding(c.away);
        Hold(10);
        EXPECT_TRUE(picture->enabled()) << "walking away from the wall";

        // A picture switched off by someone else is left off.
        picture->SetEnabled(false);
        current_ = holding(c.toward);
        Hold(20);
        current_ = holding(c.away);
        Hold(10);
        // Walking to the wall and away again is just what brought the picture back above. It may
        // be switched on only by whoever switched it off, so here it has to stay off.
        EXPECT_FALSE(picture->enabled());

        // The next round puts its wall on the other side. Whatever stayed from this one, a held
        // key included, would disturb it.
        for (GameObject* o : {floor, wall, &p->gameObject()}) engine.Destroy(o);
        current_ = {};
        Run(1);
    }
}

TEST_F(PlayerTest, TheThreeWallJumps) {
    struct Case {
        const char* name;
        Action hold;  // Action::Count: nothing
        float vx, vy;
    } cases[] = {{"toward the wall: climb", Action::Right, -7.5f, 16},
                 {"no input: off", Action::Count, -8.5f, 7},
                 {"away: leap", Action::Left, -18, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Solid("Wall", {1.5f, 10}, {1, 20});
        Player* p = MakePlayer({0.6f, 12});
        InputFrame right;
        right.actionHeld[static_cast<size_t>(Action::Right)] = true;
        current_ = right;
        Hold(30);
        // Jump() picks a wall jump only from a slide, so each round has to reach one first. There
        // is no floor, and the start at y = 12 leaves enough of the wall for the 30 frames.
        ASSERT_TRUE(p->wallSliding);
        InputFrame f;
        if (c.hold != Action::Count) f.actionHeld[static_cast<size_t>(c.hold)] = true;
        current_ = f;
        engine.Frame(f);
        // The input is set by hand and Jump() called directly, with no frame after it. The speeds
        // are therefore read before gravity changes them and can be compared exactly. The wall is
        // on the right, so each x part comes out negative: 7.5 becomes -7.5.
        p->input = c.hold == Action::Right  ? Vec2{1, 0}
                   : c.hold == Action::Left ? Vec2{-1, 0}
                                            : Vec2{0, 0};
        p->Jump();
        EXPECT_FLOAT_EQ(p->velocity.x, c.vx);
        EXPECT_FLOAT_EQ(p->velocity.y, c.vy);
        engine.Destroy(&p->gameObject());
        Run(1);
    }
}

TEST_F(PlayerTest, NoWallSlideWhenItIsNotAllowed) {
    Solid("Wall", {1.5f, 10}, {1, 20});
    // Two jumps, so that one is available in the air; with a single one the Jump() below would
    // change nothing.
    Player* p = MakePlayer({0.6f, 12}, 2);
    p->allowSlideWall = false;
    InputFrame right;
    right.actionHeld[static_cast<size_t>(Action::Right)] = true;
    current_ = right;
    Hold(30);
    EXPECT_FALSE(p->wallSliding);
    EXPECT_LT(p->velocity.y, -p->wallSlideSpeedMax) << "falls freely";
    p->Jump();
    // No frame follows the call, so this is the plain 8.660. The wall jumps would give 16, 7 or
    // 17.
    EXPECT_FLOAT_EQ(p->velocity.y, p->minJumpVelocity) << "an air jump, not a wall jump";
}

TEST_F(PlayerTest, DamageTruncatesKnocksBackAndRespectsGodMode) {
    Solid("Floor", {0, -0.5f}, {40, 1});
    Player* p = MakePlayer({0, 0});
    GameObject* enemy = engine.CreateObject("Enemy");
    enemy->transform().SetPosition({1, 0, 0});
    Run(5);
    p->TakeDamage(2.9f, {0, 0}, enemy);
    // The fraction of the damage is dropped before it is taken off: 2.9 counts as 2, and 5 - 2
    // leaves 3. Taking 2.9 off first and then truncating would leave 2.
    EXPECT_EQ(p->Health, 3);
    EXPECT_FLOAT_EQ(p->velocity.x, 0) << "zero force: no knock-back";
    p->velocity = {0, 0, 0};
    p->TakeDamage(1, {1, 1}, enemy);
    EXPECT_EQ(p->Health, 2);
    // The enemy stands at x = 1 and the player at 0, so the push goes left. The force of 1 is
    // raised to the least knock-back of 10, and the sign comes from the two positions, not from
    // the force.
    EXPECT_FLOAT_EQ(p->velocity.x, -10) << "away from the instigator, at least 10";
    EXPECT_FLOAT_EQ(p->velocity.y, -5) << "a resting player is pushed down";
    p->GodMode = true;
    p->TakeDamage(10, {1, 1}, enemy);
    EXPECT_EQ(p->Health, 2);
}

TEST_F(PlayerTest, MeleeHasARateAWindUpAndHitsOneOrAll) {
    Solid("Floor", {0, -0.5f}, {40, 1});
    Player* p = MakePlayer({0, 0});
    auto* melee = p->GetComponent<MeleeAttack>();
    melee->CollisionMask = Layers::Mask({"Enemies"});
    melee->areaSize = 1;
    std::vector<Dummy*> dummies;
    // Both dummies are within reach of one swing, so the number of hits depends on multiDamage and
    // not on the distance.
    for (float x : {0.5f, 0.8f}) {
        GameObject* d = engine.CreateObject("Dummy");
        d->layer = *Layers::Index("Enemies");
        d->transform().SetPosition({x, 0.5f, 0});
        d->AddComponent<BoxCollider2D>()->size = {0.5f, 0.5f};
        dummies.push_back(d->AddComponent<Dummy>());
    }
    Run(2);
    EXPECT_TRUE(melee->Attack());
    Run(6);
    // The refused call must leave the first attack as it is: its hit still lands 9 frames, or 0.15
    // s, after the first call, as the check after the next 3 frames shows.
    EXPECT_FALSE(melee->Attack()) << "0.1 s later: too soon";
    EXPECT_EQ(dummies[0]->hits + dummies[1]->hits, 0) << "the hit waits 0.15 s";
    Run(3);
    EXPECT_EQ(dummies[0]->hits + dummies[1]->hits, 1) << "only the first without multiDamage";
    // 6 + 3 + 6 frames make 15, or 0.25 s since the first attack, by which time a new one is
    // allowed.
    Run(6);
    melee->multiDamage = true;
    EXPECT_TRUE(melee->Attack()) << "0.25 s later";
    Run(10);
    // The one hit from before and one on each dummy now. The counters were not reset.
    EXPECT_EQ(dummies[0]->hits + dummies[1]->hits, 3);
    // The instigator is the player's object, which is what the knock-back of a real target would
    // be measured from.
    EXPECT_EQ(dummies[0]->lastInstigator, &p->gameObject());
}

TEST_F(PlayerTest, AShotIsPaidAtOnceAndFliesTheFacingWay) {
    Solid("Floor", {0, -0.5f}, {40, 1});
    GameManager* gm = MakeGameManager();
    Player* p = MakePlayer({0, 0});
    auto* range = p->GetComponent<RangeAttack>();
    // The smallest template that can fly: an object with nothing but a Projectile. The shot is
    // found by that component below.
    range->Projectile = engine.templates().Add(
        "test-shot", {{"name", "Shot"}, {"components", {{{"type", "Projectile"}}}}});
    Run(2);
    gm->Bullet = 1;
    EXPECT_TRUE(range->Fire());
    EXPECT_EQ(gm->Bullet, 0) << "paid before the shot exists";
    EXPECT_FALSE(range->Fire()) << "none left";
    // Fire() takes the bullet during the call, but the projectile is looked for only after a
    // frame. Code that counts shots right after Fire() may not find the new one yet.
    Run(1);
    auto shots = engine.FindObjectsOfType<Projectile>();
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0]->Direction, (Vec2{1, 0}));
    EXPECT_EQ(shots[0]->Owner.get(), &p->gameObject());
    gm->Bullet = 1;
    // Turns the shot round without turning the player: the facing is still right, and the shot
    // must leave to the left.
    range->inverseDirection = true;
    Run(1);
    EXPECT_TRUE(range->Fire());
    Run(1);
    shots = engine.FindObjectsOfType<Projectile>();
    ASSERT_EQ(shots.size(), 2u);
    // The first shot is still flying, so two are found. The newer one is expected second, which
    // relies on the search giving them in the order they were made.
    EXPECT_EQ(shots[1]->Direction, (Vec2{-1, 0}));
}

TEST_F(PlayerTest, TouchHandlersActOnlyWhilePlaying) {
    Solid("Floor", {0, -0.5f}, {40, 1});
    GameManager* gm = MakeGameManager();
    Player* p = MakePlayer({0, 0});
    GameObject* controls = engine.CreateObject("Controls");
    auto* touch = controls->AddComponent<ControllerInput>();
    Run(2);
    for (auto state : {GameManager::GameState::Menu, GameManager::GameState::Dead,
                       GameManager::GameState::Finish}) {
        // The handlers are called directly and no frame runs in this loop, so any change to the
        // input or the speed would come from them alone.
        gm->State = state;
        touch->MoveRight();
        touch->Jump();
        EXPECT_EQ(p->input.x, 0);
        EXPECT_FLOAT_EQ(p->velocity.y, 0);
    }
    gm->State = GameManager::GameState::Playing;
    touch->MoveRight();
    // The handler writes the player's input during the call, so it can be read without stepping a
    // frame.
    EXPECT_EQ(p->input.x, 1);
    touch->StopMove();
    EXPECT_EQ(p->input.x, 0);
}

// The first two flags are the settings to switch on; the last two say which of the two late or
// early jumps must then happen.
struct AssistCase {
    const char* name;
    bool coyote, buffer;
    bool coyoteJumps, bufferedJumps;
};

// Takes the whole scene kit from PlayerTest and adds the parameter, so each row runs with its own
// engine and its settings do not reach the next one.
class AssistTest : public PlayerTest, public ::testing::WithParamInterface<AssistCase> {};

TEST_P(AssistTest, CoyoteTimeAndJumpBuffering) {
    const AssistCase& c = GetParam();
    AssistSettings::Of(engine).coyoteTime = c.coyote;
    AssistSettings::Of(engine).jumpBuffer = c.buffer;
    // A ledge at x = 2: walk off it, then press jump 3 frames later.
    Solid("Ledge", {-3, -0.5f}, {10, 1});
    Solid("Below", {10, -10.5f}, {20, 1});
    // The player has the single jump of the default, so it cannot jump in the air by itself. An
    // upward speed after leaving the ledge can come only from coyote time.
    Player* p = MakePlayer({1.2f, 0});
    Run(5);
    InputFrame right;
    right.actionHeld[static_cast<size_t>(Action::Right)] = true;
    current_ = right;
    while (p->controller->collisions.below) Hold(1);
    // Press steps the third frame, 0.05 s after the ground was lost. The Release after it caps the
    // jump but leaves it rising, so the sign of the speed is enough to tell.
    Hold(2);
    Press(Action::Jump);
    Release(Action::Jump);
    EXPECT_EQ(p->velocity.y > 0, c.coyoteJumps) << "jump just after leaving the ledge";

    // Falling onto the lower floor, jump pressed a few frames before landing.
    current_ = {};
    while (Y(p) > -9.5f + 0.5f) Hold(1);
    // The lower floor's top is at y = -10 and the press comes at about -9. At some 26 units a
    // second the last unit takes two or three frames, so the press has to be remembered until the
    // landing.
    Press(Action::Jump);
    bool jumped = false;
    for (int i = 0; i < 20 && !jumped; ++i) {
        Hold(1);
        // Falling and standing never give an upward speed above 1, so only a jump ends the loop
        // early. Its 20 frames are far more than the landing needs.
        jumped = p->velocity.y > 1;
    }
    EXPECT_EQ(jumped, c.bufferedJumps) << "a jump pressed just before landing";
}

// Each row chooses which hints of the level's depth exist. The lowest of those present decides
// where the body stops; with none of them it falls to a fixed depth of about -50.
struct DeathFallCase {
    const char* name;
    bool cameraBounds, killZone;
    float floor;  // where the body must stop: its top just below this height
};

// Shares the scene helpers with the other player tests; the parameter decides what the level
// around the floor contains.
class DeathFallTest : public PlayerTest, public ::testing::WithParamInterface<DeathFallCase> {};

TEST_P(DeathFallTest, ADeadHeroStopsBelowTheLevelInsteadOfFallingForEver) {
    const DeathFallCase& c = GetParam();
    Solid("Floor", {0, -0.5f}, {40, 1});
    if (c.cameraBounds) {
        GameObject* bounds = engine.CreateObject("Level Bounds");
        bounds->transform().SetPosition({0, 4, 0});
        auto* box = bounds->AddComponent<BoxCollider2D>();
        box->size = {40, 20};  // down to y = -6
        box->isTrigger = true;
        engine.CreateObject("Main Camera")->AddComponent<CameraFollow>()->Bounds = box;
    }
    if (c.killZone) {
        GameObject* zone = engine.CreateObject("Kill Zone");
        // The zone covers x from -15 to -5 and the player stays at 0. It never touches the zone,
        // which serves here only as a mark of how deep the level goes.
        zone->transform().SetPosition({-10, -8, 0});
        auto* box = zone->AddComponent<BoxCollider2D>();
        box->size = {10, 2};  // down to y = -9
        box->isTrigger = true;
        zone->AddComponent<KillPlayerOnTouch>();
    }
    Player* p = MakePlayer({0, 0});
    Run(10);
    // The floor is still under the player. The checks below hold only if the dead body falls
    // through it.
    p->Kill();
    float lowest = Y(p);
    for (int i = 0; i < 20000; ++i) {  // over five minutes dead
        engine.Frame({});
        lowest = std::min(lowest, Y(p));
    }
    const float top = Y(p) + 0.9f;  // the box is 0.9 high, from the feet up
    EXPECT_LT(top, c.floor) << "out of the level";
    // With the check above, this puts the top of the body in the last unit below the limit: for a
    // limit of -6 the feet end between -7.9 and -6.9. The lowest point of all frames is used, so
    // falling further and being put back would fail too.
    EXPECT_GT(lowest + 0.9f, c.floor - 1) << "and stopped there, not falling on";
    const float y = Y(p);
    Run(600);
    EXPECT_EQ(Y(p), y);
    // A speed that kept growing while the body was held would break loose at the respawn and could
    // carry the player through the floor.
    EXPECT_EQ(p->velocity.y, 0) << "no speed gathered while stopped";

    // Coming back to life must also bring back the collisions that death took away. A fall of 3
    // units takes about 0.4 s, so 120 frames are plenty to land.
    p->RespawnAt({0, 3});
    Run(120);
    EXPECT_TRUE(p->controller->collisions.below) << "alive again, it falls onto the floor";
    EXPECT_NEAR(Y(p), 0, 0.05f);
}

// The last argument turns each row's name into a part of the test's name. googletest takes only
// letters, digits and underscores there, so the names are written without spaces.
INSTANTIATE_TEST_SUITE_P(Levels, DeathFallTest,
                         ::testing::Values(DeathFallCase{"cameraBounds", true, false, -6},
                                           DeathFallCase{"killZone", false, true, -9},
                                           DeathFallCase{"theLowerOfBoth", true, true, -9},
                                           DeathFallCase{"neither", false, false, -50}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each setting is switched on alone and must give its own jump and not the other one, so the two
// cannot be confused.
INSTANTIATE_TEST_SUITE_P(Settings, AssistTest,
                         ::testing::Values(AssistCase{"off", false, false, false, false},
                                           AssistCase{"coyote", true, false, true, false},
                                           AssistCase{"buffer", false, true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelp

namespace kelp {
namespace {

TEST(PlayerCourseTest, TheShippedReplayWallJumpsTakesDamageAndDiesInTheKillZone) {
    log::SetConsole(false);
    RegisterGameTypes();
    Engine engine(KELP_CONTENT_DIR);
    std::string err;
    ASSERT_TRUE(engine.scenes().Load(KELP_CONTENT_DIR, err)) << err;
    auto replay = LoadReplay(std::string(KELP_CONTENT_DIR) + "/replays/player-fixture.replay", err);
    ASSERT_TRUE(replay) << err;
    // The replay names the scene it was recorded in. Its frames fit only that scene, so it has to
    // be loaded before the first of them.
    ASSERT_TRUE(engine.LoadSceneNow(replay->scene));
    bool slid = false, wallJumped = false;
    int lowestHealth = 99;
    float deathY = 0;
    for (const InputFrame& f : replay->frames) {
        engine.Frame(f);
        Player* p = AsPlayer(GameManager::Instance(engine)->Player.get());
        if (p->wallSliding) slid = true;
        // Counts a wall jump as the moment after a slide when the player has let go and moves left
        // faster than 5. Just letting go of the wall at walking start would not reach that.
        if (slid && !p->wallSliding && p->velocity.x < -5) wallJumped = true;
        // Read only while the player is alive, so that whatever death does to the health does not
        // count. The start value of 99 is only there to be higher than any real one.
        if (p->isPlaying) lowestHealth = std::min(lowestHealth, p->Health);
        // Keeps the height of the first dead frame; the body falls on afterwards. Zero stands for
        // not yet dead, which works because this death is well below zero.
        if (!p->isPlaying && deathY == 0) deathY = p->transform().position().y;
    }
    EXPECT_TRUE(slid);
    EXPECT_TRUE(wallJumped);
    EXPECT_EQ(lowestHealth, 1) << "two hits from the spikes";
    EXPECT_LT(deathY, -2) << "killed by the kill zone, not by the spikes";
    EXPECT_EQ(GameManager::Instance(engine)->State, GameManager::GameState::Dead);
}

TEST(PlayerCourseTest, TheBodyDeadInThePitStopsBelowTheLevelBounds) {
    log::SetConsole(false);
    RegisterGameTypes();
    Engine engine(KELP_CONTENT_DIR);
    std::string err;
    ASSERT_TRUE(engine.scenes().Load(KELP_CONTENT_DIR, err)) << err;
    auto replay = LoadReplay(std::string(KELP_CONTENT_DIR) + "/replays/player-fixture.replay", err);
    ASSERT_TRUE(replay) << err;
    ASSERT_TRUE(engine.LoadSceneNow(replay->scene));
    // The whole replay has to run first, since it is what brings the player to its death in the
    // pit.
    for (const InputFrame& f : replay->frames) engine.Frame(f);
    Player* p = AsPlayer(GameManager::Instance(engine)->Player.get());
    ASSERT_FALSE(p->isPlaying);
    for (int i = 0; i < 20000; ++i) engine.Frame({});
    // The course's bounds reach down to y = -6; its kill zone to -5.
    EXPECT_LT(p->transform().position().y, -6);
    // The deeper of the two limits decides, here the bounds at -6. The lower check proves that the
    // body has come to rest near them, after more than five minutes of frames.
    EXPECT_GT(p->transform().position().y, -9);
}

}  // namespace
}  // namespace kelp
