#pragma once
// A small level stepped headless at one physics step per frame: ground on "Ground", enemies on
// "Enemies", a player whose own frame logic is off (tests move it and read what was done to
// it), one checkpoint far to the left, and the game, level and sound managers. Tests build
// their objects first and then call StartLevel(), so that the level manager finds them as
// respawn listeners as a real level does.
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
#include "engine/render/animation_data.h"
#include "engine/render/animator.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/widgets.h"
#include "game/enemies/enemy_ai.h"
#include "game/flow/check_point.h"
#include "game/flow/game_manager.h"
#include "game/flow/level_manager.h"
#include "game/flow/sound_manager.h"
#include "game/game_types.h"
#include "game/movement/controller2d.h"
#include "game/movement/player.h"
#include "game/objects/floating_text.h"

namespace kelp::testing {

/// Frames of the fixture's 0.02 s that cover `seconds` of game time.
inline int Frames(float seconds) {
    return static_cast<int>(seconds / GameTime::kFixedStep + 0.5f);
}

class EnemyLevel : public ::testing::Test {
  protected:
    void SetUp() override {
        engine = StartHeadlessGame(audio);
        player = AddStillPlayer(*engine, 1000);
        Park();
    }
    void TearDown() override { engine.reset(); }

    /// The managers and the checkpoint; runs `frames` frames, then parks the player again
    /// when that took it past the level's first placement of the player. Objects made before
    /// the first frame join the frame loop at its end and start in the second; the placement
    /// comes 0.1 s after that.
    void StartLevel(int frames = 10) {
        GameObject* cp = engine->CreateObject("CheckPoint");
        Place(cp, kCheckPointAt);
        checkpoint = cp->AddComponent<CheckPoint>();
        GameObject* m = engine->CreateObject("Managers");
        m->AddComponent<SoundManager>();
        gm = m->AddComponent<GameManager>();
        // Floating texts without their timed removal, so that tests can read them.
        gm->FloatingText = engine->templates().Add(
            "lasting floating text",
            {{"name", "Floating Text"},
             {"components", {{{"type", "UIText"}}, {{"type", "FloatingText"}}}}});
        lm = m->AddComponent<LevelManager>();
        Run(frames);
        if (frames >= 10) Park();
        log::ClearCaptured();
    }

    void Run(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine->Frame();
    }
    void RunSeconds(float s) { Run(Frames(s)); }
    static void Place(GameObject* o, Vec2 at) { o->transform().SetPosition(Vec3{at.x, at.y, 0}); }
    /// Out of everyone's way.
    void Park() { Place(&player->gameObject(), {-100, 60}); }
    void PlacePlayer(Vec2 at) { Place(&player->gameObject(), at); }
    void Play() { gm->State = GameManager::GameState::Playing; }
    /// Respawn at the checkpoint, as the game-over panel's continue does.
    void Respawn() { lm->GotoCheckPoint(); }

    GameObject* Ground(const std::string& name, Vec2 center, Vec2 size) {
        GameObject* o = engine->CreateObject(name);
        o->layer = LayerOf("Ground");
        o->AddComponent<BoxCollider2D>()->size = size;
        Place(o, center);
        return o;
    }
    /// A trigger box on `layer`.
    GameObject* Area(const std::string& name, Vec2 center, Vec2 size, const char* layer = "Trigger",
                     GameObject* parent = nullptr) {
        GameObject* o = engine->CreateObject(name, parent);
        o->layer = LayerOf(layer);
        auto* box = o->AddComponent<BoxCollider2D>();
        box->size = size;
        box->isTrigger = true;
        Place(o, center);
        return o;
    }

    /// An enemy of kind T, 1 x 1, standing with its feet at `feet`; its box is a trigger, as
    /// contact damage needs, and its mover collides with "Ground".
    template <class T = EnemyAI>
    T* Enemy(Vec2 feet, const std::string& name = "Enemy") {
        GameObject* o = engine->CreateObject(name);
        o->layer = LayerOf("Enemies");
        Place(o, {feet.x, feet.y + 0.5f});
        auto* box = o->AddComponent<BoxCollider2D>();
        box->size = {1, 1};
        box->isTrigger = true;
        o->AddComponent<Controller2D>()->collisionMask = MaskOf({"Ground"});
        T* e = o->AddComponent<T>();
        e->hurtSound = Clip(name + " hurt");
        e->deadSound = Clip(name + " dead");
        return e;
    }
    /// An animator without a controller: it only keeps what it is told.
    static Animator* Animated(GameObject& o) { return o.AddComponent<Animator>(); }

    AudioClipRef Clip(const std::string& name) {
        auto c = std::make_shared<AudioClip>();
        c->name = name;
        return c;
    }
    TemplateRef Effect(const std::string& name) {
        return engine->templates().Add(name, {{"name", name}});
    }
    int CountNamed(const std::string& name) const {
        int n = 0;
        for (GameObject* o : engine->AllObjects())
            if (o->name == name && !o->markedForRemoval()) ++n;
        return n;
    }
    int Played(const std::string& clip) const { return audio->Count(clip); }

    /// A controller from content/animations, its frames as bare sprite names.
    static AnimatorControllerRef Controller(const std::string& name) {
        std::string error;
        auto c = LoadAnimatorController(
            std::string(KELP_CONTENT_DIR) + "/animations", name,
            [](const std::string& n) {
                auto s = std::make_shared<Sprite>();
                s->name = n;
                return SpriteRef(s);
            },
            error);
        EXPECT_TRUE(c) << error;
        return c ? std::make_shared<const AnimatorController>(*c) : nullptr;
    }

    static bool CollidersOn(const GameObject& o) {
        for (auto* c : o.GetComponents<Collider>())
            if (!c->enabled()) return false;
        return true;
    }
    static bool CollidersOff(const GameObject& o) {
        for (auto* c : o.GetComponents<Collider>())
            if (c->enabled()) return false;
        return true;
    }
    static Vec2 PositionOf(const Component& c) { return c.transform().position().xy(); }

    /// The floating texts shown so far: text and colour.
    std::vector<std::pair<std::string, Color>> FloatingTexts() const {
        std::vector<std::pair<std::string, Color>> out;
        for (FloatingText* t : engine->FindObjectsOfType<FloatingText>()) {
            UIText* label = t->floatingText.get();
            out.emplace_back(t->text(), label ? label->color : Color{});
        }
        return out;
    }

    static constexpr Vec2 kCheckPointAt{-60, 0};

    std::unique_ptr<Engine> engine;
    SilentAudio* audio = nullptr;
    Player* player = nullptr;
    CheckPoint* checkpoint = nullptr;
    GameManager* gm = nullptr;
    LevelManager* lm = nullptr;
};

inline constexpr Color kWhite{1, 1, 1, 1};

}  // namespace kelp::testing
