#pragma once
// A level stepped headless at one physics step per frame: the game, level and sound managers,
// a player, and builders for shots, hazards and damage targets. The player's own frame logic
// is switched off, so that what a test sees of its health and velocity is what the hazards did.
#include <gtest/gtest.h>

#include "tests/game/game_test_support.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_output.h"
#include "engine/core/engine.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/widgets.h"
#include "game/combat/i_can_take_damage.h"
#include "game/enemies/simple_projectile.h"
#include "game/flow/game_manager.h"
#include "game/flow/level_manager.h"
#include "game/flow/sound_manager.h"
#include "game/game_types.h"
#include "game/movement/player.h"
#include "game/objects/floating_text.h"

namespace kelp::testing {

class CombatTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine = StartHeadlessGame(audio);
        player = AddStillPlayer(*engine, 100);
        GameObject* p = &player->gameObject();
        Place(p, {-20, 0});

        GameObject* m = engine->CreateObject("Managers");
        m->AddComponent<SoundManager>();
        gm = m->AddComponent<GameManager>();
        // The level's floating text without its timed removal, so that tests can count them.
        gm->FloatingText = engine->templates().Add(
            "lasting floating text",
            {{"name", "Floating Text"},
             {"components", {{{"type", "UIText"}}, {{"type", "FloatingText"}}}}});
        lm = m->AddComponent<LevelManager>();
        Run(2);  // objects join the frame loop, then start
        log::ClearCaptured();
    }
    void TearDown() override { engine.reset(); }

    void Run(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine->Frame();
    }
    static void Place(GameObject* o, Vec2 at) { o->transform().SetPosition(Vec3{at.x, at.y, 0}); }
    void Play() { gm->State = GameManager::GameState::Playing; }

    AudioClipRef Clip(const std::string& name) {
        auto c = std::make_shared<AudioClip>();
        c->name = name;
        return c;
    }
    /// An effect template: an empty object named `name`.
    TemplateRef Effect(const std::string& name) {
        return engine->templates().Add(name, {{"name", name}});
    }
    int CountNamed(const std::string& name) const {
        int n = 0;
        for (GameObject* o : engine->AllObjects())
            if (o->name == name && !o->markedForRemoval()) ++n;
        return n;
    }
    bool Gone(GameObject* o) const {
        for (GameObject* live : engine->AllObjects())
            if (live == o) return false;
        return true;
    }

    /// A solid box (not a trigger) on `layer`.
    GameObject* Box(const std::string& name, Vec2 at, const char* layer, Vec2 size = {1, 1}) {
        GameObject* o = engine->CreateObject(name);
        o->layer = LayerOf(layer);
        o->AddComponent<BoxCollider2D>()->size = size;
        Place(o, at);
        return o;
    }
    /// A damageable target on `layer`.
    DamageSpy* Target(const std::string& name, Vec2 at, const char* layer) {
        return Box(name, at, layer)->AddComponent<DamageSpy>();
    }

    struct ShotSpec {
        const char* name = "Shot";
        const char* layer = "Projectile";
        LayerMask hits = 0;
        GameObject* owner = nullptr;
        Vec2 at{};
        Vec2 direction{1, 0};
        Vec2 initialVelocity{};
        float speed = 10;
        int damage = 1;
        int points = 0;
        float timeToLive = 10;
    };
    /// A straight shot with a small trigger circle, launched as shooters launch it.
    SimpleProjectile* Shoot(const ShotSpec& s) {
        GameObject* o = engine->CreateObject(s.name);
        o->layer = LayerOf(s.layer);
        Place(o, s.at);
        auto* c = o->AddComponent<CircleCollider2D>();
        c->radius = 0.1f;
        c->isTrigger = true;
        auto* shot = o->AddComponent<SimpleProjectile>();
        shot->Speed = s.speed;
        shot->LayerCollision = s.hits;
        shot->Damage = s.damage;
        shot->pointToGivePlayer = s.points;
        shot->timeToLive = s.timeToLive;
        shot->DestroyEffect = Effect(std::string(s.name) + " end");
        shot->soundHitEnemy = Clip(std::string(s.name) + " hit enemy");
        shot->soundHitNothing = Clip(std::string(s.name) + " hit nothing");
        shot->Initialize(s.owner, s.direction, s.initialVelocity);
        return shot;
    }

    /// The floating texts shown so far: text and colour.
    std::vector<std::pair<std::string, Color>> FloatingTexts() const {
        std::vector<std::pair<std::string, Color>> out;
        for (FloatingText* t : engine->FindObjectsOfType<FloatingText>()) {
            UIText* label = t->floatingText.get();
            out.emplace_back(t->text(), label ? label->color : Color{});
        }
        return out;
    }

    int ErrorCount() const { return static_cast<int>(log::CapturedCounts()[2]); }

    std::unique_ptr<Engine> engine;
    SilentAudio* audio = nullptr;
    Player* player = nullptr;
    GameManager* gm = nullptr;
    LevelManager* lm = nullptr;
};

inline constexpr Color kGold{1, 235.0f / 255.0f, 4.0f / 255.0f, 1};

}  // namespace kelp::testing
