// Traps: the flame jet (one burn per flame, over when its animation says so), the leaping
// fireball (only a projectile puts it out; upside down while falling), the flying fireball that
// goes out off screen, the chasing stone, and the fish that any hit kills.
#include <cmath>

#include "enemy_level.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "game/enemies/chasing_stone.h"
#include "game/enemies/fire_ball_ai.h"
#include "game/enemies/fire_evil.h"
#include "game/enemies/fish_ai.h"
#include "game/enemies/flame_fire.h"
#include "game/enemies/simple_projectile.h"
#include "game/flow/game_context.h"
#include "game/movement/melee_attack.h"
#include "game/movement/simple_pathed_moving.h"

namespace kelp::testing {
namespace {

// Fixture for the traps. The tests build each trap in place and judge it by what it does to the
// player or by whether its object is still switched on.
class TrapsTest : public EnemyLevel {
  protected:
    /// A flame jet with the game's flame animation; its flame is a 1 x 3 area above it.
    FlameFire* Flame(Vec2 at) {
        // Centred 1.5 above the vent and 3 high, the flame reaches from the vent up to 3 above it.
        GameObject* o = Area("Flame Vent", at + Vec2{0, 1.5f}, {1, 3}, "Enemies");
        o->AddComponent<SpriteRenderer>();
        // The flame needs its real animation: the report that ends a flame comes from the clip,
        // and without it isFiring would have nothing to clear it.
        o->AddComponent<Animator>()->controller = Controller("flame-vent");
        auto* f = o->AddComponent<FlameFire>();
        f->damageToPlayer = 2;
        return f;
    }
    // Health lost since the start, so the tests need not know the player's maximum.
    int Lost() const { return player->maxHealth - player->Health; }
};

TEST_F(TrapsTest, APlayerStandingInTheFlameIsBurntOncePerFlame) {
    FlameFire* f = Flame({0, 0});
    f->fireRate = 1;
    StartLevel();
    PlacePlayer({0, 1});
    std::vector<int> burns;  // frames at which health went
    int lost = 0;
    // StartLevel has used up 0.2 s, so the loop covers 0.2 to 4.7 s after start: the flames at 1
    // to 4 s fall inside it and the one at 5 s does not.
    for (int frame = 0; frame < Frames(4.5f); ++frame) {
        Run(1);
        if (Lost() != lost) {
            // One step must cost exactly damageToPlayer. A player burnt on several frames of one
            // flame would show up as extra entries in burns.
            EXPECT_EQ(Lost() - lost, 2);
            burns.push_back(frame);
            lost = Lost();
        }
    }
    ASSERT_EQ(burns.size(), 4u) << "flames at 1, 2, 3 and 4 s";
    // 50 frames of 0.02 s are the fireRate of 1 s, with one frame allowed for rounding.
    for (std::size_t i = 1; i < burns.size(); ++i) EXPECT_NEAR(burns[i] - burns[i - 1], 50, 1);
    EXPECT_EQ(f->anim->TriggerCount("fire"), 4);
}

TEST_F(TrapsTest, AFlameThatHasDiedDownHurtsNoOneWhoComesLater) {
    FlameFire* f = Flame({0, 0});  // the first flame 3 s after start
    StartLevel();                  // 0.2 s
    // The checks fall at 2.9, 3.1 and 4.1 s after start: just before the flame, in it, and after
    // it has died down.
    RunSeconds(2.7f);
    EXPECT_FALSE(f->isFiring);
    RunSeconds(0.2f);
    EXPECT_TRUE(f->isFiring);
    EXPECT_EQ(f->anim->CurrentState(), "burn");
    RunSeconds(1);
    EXPECT_FALSE(f->isFiring) << "the flame animation reported the end of the flame";
    EXPECT_EQ(f->anim->CurrentState(), "idle");

    // The player arrives at 4.1 s, between two flames. The next checks come at 5.9 and 6.2 s, on
    // both sides of the second flame.
    PlacePlayer({0, 1});
    RunSeconds(1.8f);
    EXPECT_EQ(Lost(), 0);
    RunSeconds(0.3f);
    EXPECT_EQ(Lost(), 2) << "the next flame, 6 s after start";
    EXPECT_NE(player->velocity, (Vec3{0, 0, 0})) << "thrown back, since the burn has a force";
}

TEST_F(TrapsTest, ALeapingFireballIsPutOutByProjectilesOnly) {
    struct Case {
        const char* name;
        bool projectile;  // else the player's melee blow
        bool isKillByProjectile;
        bool putOut;
    };
    // The first two rows use the same fireball and differ only in the weapon; the last two use the
    // same weapon and differ only in the fireball.
    const Case cases[] = {
        {"a melee blow passes through", false, true, false},
        {"a projectile puts it out", true, true, true},
        {"not when it is proof against projectiles", true, false, false},
    };
    // The player's sword, reaching 1 unit ahead.
    GameObject* weapon = engine->CreateObject("Melee Weapon", &player->gameObject());
    weapon->transform().localPosition = {1, 0, 0};
    auto* melee = player->gameObject().AddComponent<MeleeAttack>();
    melee->MeleePoint = weapon;
    melee->CollisionMask = MaskOf({"Enemies"});
    melee->areaSize = 0.5f;
    melee->damageToGive = 1;
    melee->pushObject = {3, 2};

    std::vector<FireBallAI*> balls;
    float x = 0;
    for (const Case& c : cases) {
        auto* b = Area("Fireball", {x, 0}, {0.6f, 0.6f}, "Enemies")->AddComponent<FireBallAI>();
        b->isKillByProjectile = c.isKillByProjectile;
        balls.push_back(b);
        // The spacing of 10 keeps a blow or shot meant for one ball away from its neighbours.
        x += 10;
    }
    StartLevel();

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        GameObject* ball = &balls[i]->gameObject();
        const Vec2 at = PositionOf(*balls[i]);
        if (c.projectile) {
            GameObject* shot = engine->CreateObject("Skill Shot");
            shot->layer = LayerOf("Projectile");
            // From 2 units away at speed 10 the shot touches the ball in under 0.2 s, well within
            // the half second run below.
            Place(shot, at + Vec2{-2, 0});
            auto* circle = shot->AddComponent<CircleCollider2D>();
            circle->radius = 0.1f;
            circle->isTrigger = true;
            auto* p = shot->AddComponent<SimpleProjectile>();
            p->Speed = 10;
            p->timeToLive = 5;
            // The shot reacts to the fireball's layer, so a ball that stays lit has withstood a
            // real hit and was not merely ignored.
            p->LayerCollision = MaskOf({"Enemies"});
            p->Initialize(&player->gameObject(), {1, 0}, {0, 0});
        } else {
            // One unit to the left, so that the sword's point, 1 ahead of the player, lands on the
            // centre of the ball.
            PlacePlayer(at + Vec2{-1, 0});
            // Without this a swing that was refused would look just like a ball that withstood the
            // blow.
            ASSERT_TRUE(melee->Attack());
        }
        RunSeconds(0.5f);
        EXPECT_EQ(ball->activeSelf(), !c.putOut);
        Park();
    }
}

TEST_F(TrapsTest, ALeapingFireballIsUprightRisingAndUpsideDownFallingOrStill) {
    GameObject* o = Area("Fireball", {0, 0}, {0.6f, 0.6f}, "Enemies");
    auto* path = o->AddComponent<SimplePathedMoving>();
    // 4 units at speed 4 take about 1 s each way, with a wait of 0.5 s at both ends: roughly 3 s a
    // round, so the 5 s below show rising, falling and standing still.
    path->localWaypoints = {{0, 0, 0}, {0, 4, 0}};
    path->speed = 4;
    path->waitTime = 0.5f;
    o->AddComponent<FireBallAI>();
    StartLevel();
    int rising = 0, falling = 0, still = 0;
    float y = o->transform().position().y;
    for (int frame = 0; frame < Frames(5); ++frame) {
        Run(1);
        // The direction is taken from the ball's height in two successive frames, not from the
        // path, so the flip has to match the real movement in the very same frame.
        const float now = o->transform().position().y;
        const float sy = o->transform().localScale.y;
        if (now > y) {
            ++rising;
            ASSERT_EQ(sy, 1) << "frame " << frame;
        } else {
            // A ball waiting at either end counts as still and must be upside down, at the bottom
            // as well as at the top.
            now < y ? ++falling : ++still;
            ASSERT_EQ(sy, -1) << "frame " << frame;
        }
        y = now;
    }
    // Guards the loop: without all three phases some of its assertions would not have been tried.
    EXPECT_GT(rising, 0);
    EXPECT_GT(falling, 0);
    EXPECT_GT(still, 0);
}

// Adds a camera and a sprite with a size, because going out depends on whether the fireball's
// picture is inside a camera's view.
class FlyingFireballTest : public TrapsTest {
  protected:
    void SetUp() override {
        TrapsTest::SetUp();
        GameObject* cam = engine->CreateObject("Main Camera");
        cam->tag = "MainCamera";
        cam->AddComponent<Camera>()->orthographicSize = 5;  // 17.8 x 10 units around (0, 0)
        auto s = std::make_shared<Sprite>();
        s->name = "fireball";
        s->width = s->height = 16;
        sprite = s;
    }
    FireEvil* Fireball(Vec2 at, float scaleX) {
        GameObject* o = Area("Fire Evil", at, {0.8f, 0.8f}, "Enemies");
        // The sign of the scale decides the way it flies: 1 goes left and -1 goes right.
        o->transform().localScale.x = scaleX;
        o->AddComponent<SpriteRenderer>()->sprite = sprite;
        return o->AddComponent<FireEvil>();
    }
    SpriteRef sprite;
};

TEST_F(FlyingFireballTest, GoesOutOnLeavingTheViewAndComesBackOnRespawn) {
    // The two start on opposite sides at different heights, so each crosses most of the view and
    // they pass without touching.
    FireEvil* left = Fireball({3, 0}, 1);
    FireEvil* right = Fireball({-3, 2}, -1);
    StartLevel();
    EXPECT_EQ(left->_direction, -1);
    EXPECT_EQ(right->_direction, 1);
    EXPECT_TRUE(left->SeenByACamera());

    const float x = PositionOf(*left).x;
    RunSeconds(1);
    EXPECT_NEAR(PositionOf(*left).x, x - 5, 1e-3) << "5 units a second, straight ahead";
    EXPECT_EQ(PositionOf(*left).y, 0);

    // The view's sides are at x = -8.89 and 8.89; a fireball goes out in the frame in which the
    // last column of its 1-unit sprite leaves it (0.1 units a frame).
    float leftOutAt = 0, rightOutAt = 0;
    // Zero stands for "not out yet". That works because both edges lie far from x = 0.
    for (int frame = 0; frame < Frames(3) && (leftOutAt == 0 || rightOutAt == 0); ++frame) {
        // Read before the step and then moved on by one frame's 0.1, so the result does not rest
        // on where a fireball says it is once switched off.
        const float l = PositionOf(*left).x, r = PositionOf(*right).x;
        Run(1);
        if (leftOutAt == 0 && !left->gameObject().activeSelf()) leftOutAt = l - 0.1f;
        if (rightOutAt == 0 && !right->gameObject().activeSelf()) rightOutAt = r + 0.1f;
    }
    const float edge = 5 * Camera::kScreenWidth / Camera::kScreenHeight;
    // Half of the 1-unit sprite has to follow the centre out, so the centre is between 9.39 and
    // 9.49 from the middle, a window one frame wide.
    EXPECT_LT(leftOutAt, -edge - 0.5f);
    EXPECT_GT(leftOutAt, -edge - 0.6f);
    EXPECT_GT(rightOutAt, edge + 0.5f);
    EXPECT_LT(rightOutAt, edge + 0.6f);

    Respawn();
    EXPECT_TRUE(left->gameObject().activeSelf());
    EXPECT_EQ(PositionOf(*left), (Vec2{3, 0}));
    RunSeconds(0.5f);
    EXPECT_TRUE(left->gameObject().activeSelf());
    EXPECT_LT(PositionOf(*left).x, 3) << "flying again";
}

TEST_F(FlyingFireballTest, OneThatStartsOffScreenFliesInBeforeItCanGoOut) {
    // At x = 15 it is well outside the right edge at 8.89. A fireball that went out merely for
    // being out of view would vanish here at once.
    FireEvil* f = Fireball({15, 0}, 1);
    StartLevel();
    EXPECT_FALSE(f->SeenByACamera());
    RunSeconds(1);
    EXPECT_TRUE(f->gameObject().activeSelf()) << "not yet seen, so not gone";
    RunSeconds(1);
    EXPECT_TRUE(f->SeenByACamera());
    // By now it is near x = 4 and flies 20 units further, far past the left edge.
    RunSeconds(4);
    EXPECT_FALSE(f->gameObject().activeSelf()) << "crossed the view and left it";
}

TEST_F(TrapsTest, AChasingStoneFliesStraightAtWhereThePlayerWas) {
    struct Case {
        const char* name;
        Vec2 playerOffset;
    };
    const Case cases[] = {
        {"up and to the right", {3, 4}},
        {"straight left", {-7, 0}},
        {"on top of it", {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stone draws its speed at random, and seeding in each row makes all rows draw alike.
        SeedRandom(*engine, 7);
        const Vec2 start{0, 20};
        // The player has to be in place before the stone starts, because that is when the stone
        // takes its aim.
        PlacePlayer(start + c.playerOffset);
        GameObject* o = engine->CreateObject("Stone");
        Place(o, start);
        auto* s = o->AddComponent<ChasingStone>();
        Run(2);                               // it joins, then starts
        PlacePlayer(start + Vec2{-50, -50});  // where it goes now does not matter
        const float d = c.playerOffset.Length();
        // For {3, 4} the length is 5 and the direction {0.6, 0.8}. With the player on top of the
        // stone there is no direction to divide out, so it is zero and the stone stays where it
        // is.
        const Vec2 dir = d > 0 ? c.playerOffset / d : Vec2{0, 0};
        EXPECT_NEAR(s->direction.x, dir.x, 1e-5);
        EXPECT_NEAR(s->direction.y, dir.y, 1e-5);
        EXPECT_GE(s->speed, 2);
        EXPECT_LE(s->speed, 3);
        const Vec2 from = PositionOf(*s);
        RunSeconds(1);
        // The distance is compared with the speed it drew, since one second at speed s covers s
        // units along the direction.
        EXPECT_NEAR((PositionOf(*s) - from).x, dir.x * s->speed, 1e-3);
        EXPECT_NEAR((PositionOf(*s) - from).y, dir.y * s->speed, 1e-3);
        engine->Destroy(o);
    }
}

TEST_F(TrapsTest, AFishDiesFromAnyHitPaysNothingAndComesBack) {
    GameObject* o = Area("Fish", {2, 0}, {0.8f, 0.5f}, "Enemies");
    auto* fish = o->AddComponent<FishAI>();
    fish->DestroyEffect = Effect("Splash");
    fish->deadSound = Clip("fish dead");
    StartLevel();
    // Moved away from its start so that the position check after the respawn proves a real return
    // to {2, 0}.
    Place(o, {4, 1});  // wherever its leap took it
    // Zero damage and no attacker: the blow itself is enough.
    fish->TakeDamage(0, {0, 0}, nullptr);
    EXPECT_FALSE(o->activeSelf());
    EXPECT_EQ(CountNamed("Splash"), 1);
    EXPECT_EQ(Played("fish dead"), 1);
    EXPECT_EQ(gm->Point, 0);
    Respawn();
    EXPECT_TRUE(o->activeSelf());
    EXPECT_EQ(PositionOf(*fish), (Vec2{2, 0}));
}

}  // namespace
}  // namespace kelp::testing
