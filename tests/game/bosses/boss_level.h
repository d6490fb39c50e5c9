#pragma once
// The enemies' small level with bosses in it: each boss a 2 x 2 trigger box on "Enemies" with a
// kinematic body and an animator that keeps what it is told, its health bar in a HUD-like
// object, and the game manager's finish sound named so that tests can count finishes.
#include "tests/game/enemies_ai/enemy_level.h"

#include "engine/physics/rigidbody2d.h"
#include "game/enemies/boss_1.h"
#include "game/enemies/boss_2.h"
#include "game/enemies/boss_3.h"
#include "game/enemies/health_bar_enemy.h"
#include "game/flow/game_context.h"

namespace kelp::testing {

class BossLevel : public EnemyLevel {
  protected:
    void SetUp() override {
        EnemyLevel::SetUp();
        SeedRandom(*engine, 17);
    }
    /// The level's managers; the finish sound is "level won".
    void StartBossLevel(int frames = 10) {
        StartLevel(frames);
        SoundManager::Instance(*engine)->soundGamefinish = Clip("level won");
    }
    int Finishes() const { return Played("level won"); }

    HealthBarEnemy* Bar() {
        GameObject* o = engine->CreateObject("Boss Bar");
        GameObject* fill = engine->CreateObject("Fill", o);
        auto* bar = o->AddComponent<HealthBarEnemy>();
        bar->forceGroundSprite = fill;
        return bar;
    }
    /// A boss's object with its feet (or, for a flyer, its middle) at `at`.
    GameObject* BossObject(const std::string& name, Vec2 at, bool flyer = false) {
        GameObject* o = engine->CreateObject(name);
        o->layer = LayerOf("Enemies");
        Place(o, at);
        auto* box = o->AddComponent<BoxCollider2D>();
        box->size = {2, 2};
        box->offset = {0, flyer ? 0.0f : 1.0f};
        box->isTrigger = true;
        o->AddComponent<Rigidbody2D>()->isKinematic = true;
        Animated(*o);
        return o;
    }

  public:
    BOSS_1* Walker(Vec2 feet, bool withBar = true) {
        GameObject* o = BossObject("Giant Crab", feet);
        GameObject* strike = engine->CreateObject("Strike Point", o);
        strike->transform().localPosition = {-1.5f, 0.5f, 0};
        auto* b = o->AddComponent<BOSS_1>();
        b->playerLayer = MaskOf({"Player"});
        b->centerPoint = strike;
        b->deadSound = Clip("boss dead");
        if (withBar) b->HealthBar = Bar();
        return b;
    }
    BOSS_2* Thrower(Vec2 feet, bool withBar = true) {
        GameObject* o = BossObject("Vent Golem", feet);
        GameObject* point = engine->CreateObject("Attack Point", o);
        point->transform().localPosition = {-1, 2.5f, 0};
        auto* b = o->AddComponent<BOSS_2>();
        b->attackPoint = point;
        b->Stone = Effect("Stone");
        b->deadSound = Clip("boss dead");
        if (withBar) b->HealthBar = Bar();
        return b;
    }
    /// A flyer at `at` with waypoints (names "Waypoint N") at `points`.
    BOSS_3* Flyer(Vec2 at, std::vector<Vec2> points, bool withBar = true) {
        GameObject* o = BossObject("Storm Gull", at, true);
        auto* b = o->AddComponent<BOSS_3>();
        int k = 0;
        for (Vec2 p : points) {
            GameObject* w = engine->CreateObject("Waypoint " + std::to_string(++k));
            Place(w, p);
            b->PointBackUps.push_back(w);
        }
        b->speedAttack = 6;
        b->attackSound = Clip("dive");
        b->deadSound = Clip("boss dead");
        if (withBar) b->HealthBar = Bar();
        return b;
    }

  protected:
    static Animator* AnimOf(const Component& c) { return c.gameObject().GetComponent<Animator>(); }
    static Rigidbody2D* BodyOf(const Component& c) {
        return c.gameObject().GetComponent<Rigidbody2D>();
    }
};

}  // namespace kelp::testing
