#pragma once
// Level objects stepped headless at one physics step per frame, with the game and sound
// managers, a checkpoint left of everything and a probe player: a Player whose own frame logic
// is off, moved by hand, so that what a test sees of its velocity and health is what the
// objects did. Tests that need a real jump make a player with a Controller2D.
#include <gtest/gtest.h>

#include "tests/game/game_test_support.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_output.h"
#include "engine/core/engine.h"
#include "engine/core/input_frame.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/animator.h"
#include "engine/render/sprite_renderer.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/widgets.h"
#include "game/combat/i_can_take_damage.h"
#include "game/flow/check_point.h"
#include "game/flow/game_context.h"
#include "game/flow/game_manager.h"
#include "game/flow/level_manager.h"
#include "game/flow/sound_manager.h"
#include "game/game_types.h"
#include "game/movement/controller2d.h"
#include "game/movement/player.h"
#include "game/objects/block.h"
#include "game/objects/floating_text.h"

namespace kelp::testing {

inline constexpr Color kWhite{1, 1, 1, 1};
inline constexpr Color kRed{1, 0, 0, 1};
inline constexpr Color kGold{1, 235.0f / 255.0f, 4.0f / 255.0f, 1};

/// A floating text as the player sees it.
struct Shown {
    std::string text;
    Color color;
    Vec2 at;
};

class PickupsTest : public ::testing::Test {
  protected:
    static constexpr Vec2 kAway{-60, 0};
    // One physics step per frame: 50 frames a second.
    // The probe's box: 0.6 wide, 0.9 tall, standing on its position.
    static constexpr float kProbeHeight = 0.9f;

    void SetUp() override {
        engine = StartHeadlessGame(audio);
        SeedRandom(*engine, 20240611);

        GameObject* c = engine->CreateObject("CheckPoint");
        Place(c, {-30, 0});
        checkpoint = c->AddComponent<CheckPoint>();

        GameObject* p = engine->CreateObject("Probe");
        p->tag = "Player";
        p->layer = LayerOf("Player");
        auto* box = p->AddComponent<BoxCollider2D>();
        box->size = {0.6f, kProbeHeight};
        box->offset = {0, kProbeHeight / 2};
        probe = p->AddComponent<Player>();
        probe->SetEnabled(false);
        probe->maxHealth = 5;
        probe->Health = 2;
        probe->isPlaying = true;
        Place(p, kAway);

        managers = engine->CreateObject("Managers");
        managers->AddComponent<SoundManager>();
        gm = managers->AddComponent<GameManager>();
        // The level's floating text without its timed removal, so that tests can read them all.
        gm->FloatingText = engine->templates().Add(
            "lasting floating text",
            {{"name", "Floating Text"},
             {"components", {{{"type", "UIText"}}, {{"type", "FloatingText"}}}}});
        Run(2);
        log::ClearCaptured();
    }
    void TearDown() override { engine.reset(); }

    void Run(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine->Frame();
    }
    /// Objects made between frames join at the end of the next one and start in the one after.
    void Settle() { Run(2); }
    static void Place(GameObject* o, Vec2 at) { o->transform().SetPosition(Vec3{at.x, at.y, 0}); }
    static Vec2 At(const GameObject* o) { return o->transform().position().xy(); }

    /// The level manager starts: it registers every respawn listener that exists now with the
    /// checkpoint and, a moment later, places the player there.
    void StartLevel() {
        lm = managers->AddComponent<LevelManager>();
        Run(10);
        Place(&probe->gameObject(), kAway);
        Run(1);
    }
    /// The continue after a game over: back to the checkpoint, its listeners reset.
    void Respawn() {
        gm->GotoCheckPoint();
        Place(&probe->gameObject(), kAway);
        Run(1);
    }

    /// The probe stands with its box centred on `o` for one frame, then leaves.
    void Touch(GameObject* o) { TouchAt(At(o) - Vec2{0, kProbeHeight / 2}); }
    void TouchAt(Vec2 feet) {
        Place(&probe->gameObject(), feet);
        Run(1);
        Place(&probe->gameObject(), kAway);
        Run(1);
    }

    /// An object with a trigger circle on `layer`.
    GameObject* Trigger(const std::string& name, Vec2 at, const char* layer = "Item",
                        float radius = 0.35f) {
        GameObject* o = engine->CreateObject(name);
        o->layer = LayerOf(layer);
        auto* c = o->AddComponent<CircleCollider2D>();
        c->radius = radius;
        c->isTrigger = true;
        Place(o, at);
        return o;
    }
    /// A solid box on `layer`.
    GameObject* Box(const std::string& name, Vec2 at, const char* layer, Vec2 size = {1, 1}) {
        GameObject* o = engine->CreateObject(name);
        o->layer = LayerOf(layer);
        o->AddComponent<BoxCollider2D>()->size = size;
        Place(o, at);
        return o;
    }

    AudioClipRef Clip(const std::string& name) {
        auto c = std::make_shared<AudioClip>();
        c->name = name;
        return c;
    }
    SpriteRef Picture(const std::string& name) {
        auto s = std::make_shared<Sprite>();
        s->name = name;
        return s;
    }
    /// A template of one empty object named `name`.
    TemplateRef Marker(const std::string& name) {
        return engine->templates().Add(name, {{"name", name}});
    }

    int Sounds(const std::string& clip) const { return audio->Count(clip); }
    /// The volume of the last play of `clip`, or -1.
    float VolumeOf(const std::string& clip) const {
        float v = -1;
        for (auto& p : audio->played)
            if (!p.music && p.clip == clip) v = p.volume;
        return v;
    }
    std::vector<GameObject*> Named(const std::string& name) const {
        std::vector<GameObject*> out;
        for (GameObject* o : engine->AllObjects())
            if (o->name == name && !o->markedForRemoval()) out.push_back(o);
        return out;
    }
    int CountNamed(const std::string& name) const { return static_cast<int>(Named(name).size()); }

    std::vector<Shown> FloatingTexts() const {
        std::vector<Shown> out;
        for (FloatingText* t : engine->FindObjectsOfType<FloatingText>()) {
            UIText* label = t->floatingText.get();
            // No camera in these scenes: the screen point is the world point.
            out.push_back(
                {t->text(), label ? label->color : Color{}, t->transform().localPosition.xy()});
        }
        return out;
    }

    // --- blocks ---------------------------------------------------------------------------
    struct BlockSpec {
        Block::BlockTyle type = Block::BlockTyle::Destroyable;
        int maxHit = 1;
        std::vector<TemplateRef> treasure;
        Vec2 at{0, 3};
        int pointToAdd = 100;
        bool debris = true;
    };
    /// A block laid out as the level's blocks are: a thin bump trigger, within the bump ray's
    /// reach, around the bottom of a solid child on "Ground" 7/16 below the block's position, a
    /// spawn point half a unit over its top, an animator without a controller that keeps the
    /// triggers.
    Block* MakeBlock(const BlockSpec& s) {
        GameObject* o = engine->CreateObject("Block");
        o->layer = LayerOf("Trigger");
        Place(o, s.at);
        auto* trigger = o->AddComponent<BoxCollider2D>();
        trigger->isTrigger = true;
        trigger->size = {0.8f, 0.08f};
        trigger->offset = {0, -0.45f};
        o->AddComponent<SpriteRenderer>()->sprite = Picture("block");
        o->AddComponent<Animator>();
        GameObject* solid = engine->CreateObject("Solid", o);
        solid->layer = LayerOf("Ground");
        Place(solid, s.at + Vec2{0, 0.0625f});
        solid->AddComponent<BoxCollider2D>()->size = {1, 1};
        GameObject* spawn = engine->CreateObject("Spawn Point", o);
        Place(spawn, s.at + Vec2{0, 1.0625f});

        auto* b = o->AddComponent<Block>();
        b->blockTyle = s.type;
        b->maxHit = s.maxHit;
        b->Treasure = s.treasure;
        b->pointToAdd = s.pointToAdd;
        if (s.debris) b->DestroyEffect = Marker("Debris");
        b->imageBlockStatic = Picture("used block");
        b->soundDestroy = Clip("block destroy");
        b->soundSpawn = Clip("block spawn");
        return b;
    }
    /// Where the probe's feet go for its head to be in the bump trigger, 0.45 under the block.
    static Vec2 UnderBlock(const Block* b) {
        return At(&b->gameObject()) - Vec2{0, 0.45f + kProbeHeight};
    }
    /// The probe rises into the block from right below (at `velocity`) for a frame, then leaves.
    void Bump(const Block* b, Vec3 velocity = {2, 9, 0}) { BumpFrom(UnderBlock(b), velocity); }
    void BumpFrom(Vec2 feet, Vec3 velocity = {2, 9, 0}) {
        probe->velocity = velocity;
        Place(&probe->gameObject(), feet);
        Run(1);
        Place(&probe->gameObject(), kAway);
        Run(1);
    }
    int Hits(const Block* b) const { return b->anim ? b->anim->TriggerCount("hit") : -1; }

    // --- a player that moves itself -----------------------------------------------------
    GameObject* Ground(Vec2 center, Vec2 size) { return Box("Ground", center, "Ground", size); }
    Player* MakeRealPlayer(Vec2 at) {
        GameObject* o = engine->CreateObject("Hero");
        o->tag = "Player";
        o->layer = LayerOf("Player");
        Place(o, at);
        auto* box = o->AddComponent<BoxCollider2D>();
        box->size = {0.6f, kProbeHeight};
        box->offset = {0, kProbeHeight / 2};
        o->AddComponent<Controller2D>()->collisionMask = Layers::Mask({"Ground"});
        auto* p = o->AddComponent<Player>();
        p->Awake();  // the mover lookup, as the creation hook does once the fields are in
        return p;
    }
    void Press(Action k) {
        InputFrame f = input_;
        f.Press(k);
        engine->Frame(f);
        input_ = f.Next();
    }
    void Release(Action k) {
        InputFrame f = input_;
        f.Release(k);
        engine->Frame(f);
        input_ = f.Next();
    }
    void Hold(int frames) {
        for (int i = 0; i < frames; ++i) engine->Frame(input_);
    }

    int ErrorCount() const { return static_cast<int>(log::CapturedCounts()[2]); }

    std::unique_ptr<Engine> engine;
    SilentAudio* audio = nullptr;
    CheckPoint* checkpoint = nullptr;
    Player* probe = nullptr;
    GameObject* managers = nullptr;
    GameManager* gm = nullptr;
    LevelManager* lm = nullptr;
    InputFrame input_;
};

}  // namespace kelp::testing
