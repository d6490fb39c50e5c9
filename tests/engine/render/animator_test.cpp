// The animator's state machine: transitions by conditions, triggers, exit time, any-state
// rules, clip frames on the sprite renderer and events delivered once per pass; the
// controller format and its errors.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/render/animation_data.h"
#include "engine/render/animator.h"
#include "engine/render/render_assets.h"
#include "engine/render/render_types.h"
#include "engine/render/sprite_renderer.h"
#include "tests/engine/render/render_test_support.h"

namespace kelp {
namespace {

using json = nlohmann::json;

// Resolves sprite names for the parser without an atlas: it accepts every name and returns a fresh
// sprite that carries it, so tests can tell frames apart by name.
SpriteRef Named(const std::string& n) {
    auto s = std::make_shared<Sprite>();
    s->name = n;
    return s;
}

// A parse error fails the test with the parser's message and gives null, but does not stop the
// test.
AnimatorControllerRef Controller(const json& j) {
    std::string error;
    auto c = ParseAnimatorController(j, "test", Named, error);
    EXPECT_TRUE(c.has_value()) << error;
    return c ? std::make_shared<AnimatorController>(*c) : nullptr;
}

// Receives animation events as named messages.
struct EventSink : Component {
    // Static, so the fixture can set it without holding the component. SetUp must point it at a
    // live vector before any event arrives, since the methods use it unchecked.
    static inline std::vector<std::string>* log = nullptr;
    void Stopped() { log->push_back("Stopped"); }
    void Step() { log->push_back("Step"); }
};

// One object carries the renderer, the event sink and the animator. Most tests call Step on the
// animator directly with chosen times, so the expected frames can be worked out by hand; the
// others go through whole engine frames.
class AnimatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterRenderTypes(registry);
        // The op names are what clip events are matched against, so they must equal the event
        // names in kHero.
        registry.Register<EventSink>("EventSink")
            .op("Stopped", &EventSink::Stopped)
            .op("Step", &EventSink::Step);
        EventSink::log = &events;
        engine = std::make_unique<Engine>("", registry);
        object = engine->CreateObject("Hero");
        renderer = object->AddComponent<SpriteRenderer>();
        object->AddComponent<EventSink>();
        anim = object->AddComponent<Animator>();
    }
    // Name of the sprite now shown, or an empty string before the animator has set one.
    std::string Frame() const { return renderer->sprite ? renderer->sprite->name : ""; }

    // Declared before the engine, and so destroyed after it: the sink's pointer and the registry
    // stay valid while the engine takes its objects down.
    std::vector<std::string> events;
    Registry registry;
    std::unique_ptr<Engine> engine;
    // These three belong to the engine and are valid only as long as it lives.
    GameObject* object = nullptr;
    SpriteRenderer* renderer = nullptr;
    Animator* anim = nullptr;
};

// The states have empty bodies and play the clip of the same name. Clip length is frames divided
// by fps: idle 2 / 2 = 1 s, run 4 / 10 = 0.4 s, hurt and death 2 / 4 = 0.5 s. The event of death
// therefore sits exactly at the end of its clip. An exitTime of 1 means one full pass, and
// "except" keeps the any-state rule for hurt from leading out of death.
const json kHero = json::parse(R"({
  "parameters": {"speed": "float", "isGrounded": {"type": "bool", "default": true},
                 "hurt": "trigger", "dead": "trigger"},
  "clips": {
    "idle": {"frames": ["idle-0", "idle-1"], "fps": 2},
    "run": {"frames": {"prefix": "run-", "count": 4}, "fps": 10, "events": [{"time": 0.15, "name": "Step"}]},
    "hurt": {"frames": ["hurt-0", "hurt-1"], "fps": 4, "loop": false},
    "death": {"frames": ["death-0", "death-1"], "fps": 4, "loop": false, "events": [{"time": 0.5, "name": "Stopped"}]}
  },
  "entry": "idle",
  "states": {"idle": {}, "run": {}, "hurt": {}, "death": {}},
  "transitions": [
    {"from": "any", "to": "death", "conditions": ["dead"]},
    {"from": "any", "to": "hurt", "conditions": ["hurt"], "toSelf": true, "except": ["death"]},
    {"from": "idle", "to": "run", "conditions": ["speed > 0.1", "isGrounded"]},
    {"from": "run", "to": "idle", "conditions": ["speed <= 0.1"]},
    {"from": "hurt", "to": "idle", "exitTime": 1}
  ]
})");

TEST_F(AnimatorTest, WithoutAControllerItOnlyKeepsTheParameters) {
    anim->SetFloat("speed", 2.5f);
    anim->SetBool("isGrounded", true);
    anim->SetTrigger("dead");
    anim->SetTrigger("dead");
    for (int i = 0; i < 10; ++i) engine->Frame();
    EXPECT_FLOAT_EQ(anim->GetFloat("speed"), 2.5f);
    EXPECT_TRUE(anim->GetBool("isGrounded"));
    // No transition exists to consume the trigger, so it stays set, and each SetTrigger call is
    // counted even when it was set already.
    EXPECT_TRUE(anim->IsTriggerSet("dead"));
    EXPECT_EQ(anim->TriggerCount("dead"), 2);
    EXPECT_EQ(anim->CurrentState(), "");
}

TEST_F(AnimatorTest, PlaysTheEntryClipInGameTimeOnItsRenderer) {
    anim->controller = Controller(kHero);
    // A step of no time is enough to enter the entry state and show its first frame.
    anim->Step(0);
    EXPECT_EQ(anim->CurrentState(), "idle");
    EXPECT_EQ(Frame(), "idle-0");
    // Each idle frame lasts 0.5 s. The times reached are 0.49, still the first frame, then 0.51,
    // the second, then 1.01, which is past the 1 s length and wraps to the first.
    anim->Step(0.49f);
    EXPECT_EQ(Frame(), "idle-0");
    anim->Step(0.02f);
    EXPECT_EQ(Frame(), "idle-1");
    anim->Step(0.5f);
    EXPECT_EQ(Frame(), "idle-0") << "the clip loops";
    // A time scale of 0 freezes it.
    engine->Frame();
    // Frames go on running from here but bring no game time, so neither the sprite nor the state
    // time may move.
    engine->time().timeScale = 0;
    std::string frozen = Frame();
    float t = anim->StateTime();
    for (int i = 0; i < 100; ++i) engine->Frame();
    EXPECT_EQ(Frame(), frozen);
    EXPECT_FLOAT_EQ(anim->StateTime(), t);
}

TEST_F(AnimatorTest, ConditionsMoveBetweenStatesAndDefaultsCount) {
    anim->controller = Controller(kHero);
    anim->Step(0);
    anim->SetFloat("speed", 3);  // isGrounded is true by the controller's default
    // The change of state and the new clip's first frame both come within this one step.
    anim->Step(0.01f);
    EXPECT_EQ(anim->CurrentState(), "run");
    EXPECT_EQ(Frame(), "run-0");
    // The way back to idle depends on speed alone. Clearing isGrounded here prepares the last
    // check, where the speed is high enough and only the other condition fails.
    anim->SetBool("isGrounded", false);
    anim->SetFloat("speed", 0);
    anim->Step(0.01f);
    EXPECT_EQ(anim->CurrentState(), "idle");
    anim->SetFloat("speed", 3);
    anim->Step(0.01f);
    EXPECT_EQ(anim->CurrentState(), "idle") << "both conditions must hold";
}

TEST_F(AnimatorTest, AFiringTransitionConsumesItsTriggerAndOthersWait) {
    anim->controller = Controller(kHero);
    anim->Step(0);
    anim->SetTrigger("hurt");
    anim->Step(0.01f);
    EXPECT_EQ(anim->CurrentState(), "hurt");
    EXPECT_FALSE(anim->IsTriggerSet("hurt"));
    // The count is of calls to SetTrigger, so it stays at 1 after the transition has used the
    // trigger up.
    EXPECT_EQ(anim->TriggerCount("hurt"), 1);
    // Hurt again while hurt restarts it (toSelf).
    anim->Step(0.3f);
    anim->SetTrigger("hurt");
    anim->Step(0.01f);
    EXPECT_EQ(anim->CurrentState(), "hurt");
    // Had hurt simply played on, the state time would be 0.31 by now; a value near zero shows that
    // it started again.
    EXPECT_LT(anim->StateTime(), 0.05f);
    // Once dead, hurt is never taken and its trigger stays set.
    anim->SetTrigger("dead");
    anim->Step(0.01f);
    EXPECT_EQ(anim->CurrentState(), "death");
    anim->SetTrigger("hurt");
    // Five steps of 0.1 s reach the end of the 0.5 s clip, whose last frame has been showing since
    // 0.25 s.
    for (int i = 0; i < 5; ++i) anim->Step(0.1f);
    EXPECT_EQ(anim->CurrentState(), "death");
    EXPECT_TRUE(anim->IsTriggerSet("hurt"));
    EXPECT_EQ(Frame(), "death-1") << "a clip that does not loop holds its last frame";
}

TEST_F(AnimatorTest, ExitTimeWaitsForTheClipToPlayOnce) {
    anim->controller = Controller(kHero);
    anim->Step(0);
    anim->SetTrigger("hurt");
    anim->Step(0.01f);
    ASSERT_EQ(anim->CurrentState(), "hurt");  // 2 frames at 4 fps: 0.5 s
    // The step that entered hurt does not count towards its time, so the state is at 0.3 s here,
    // in the second frame, which starts at 0.25 s. It then reaches 0.45 s, still too early, and
    // 0.51 s, where the exit is due.
    anim->Step(0.3f);
    EXPECT_EQ(anim->CurrentState(), "hurt");
    EXPECT_EQ(Frame(), "hurt-1");
    anim->Step(0.15f);
    EXPECT_EQ(anim->CurrentState(), "hurt");
    anim->Step(0.06f);
    EXPECT_EQ(anim->CurrentState(), "idle");
    EXPECT_EQ(Frame(), "idle-0");
}

TEST_F(AnimatorTest, EventsArriveOncePerPassAtTheirTime) {
    anim->controller = Controller(kHero);
    anim->Step(0);
    anim->SetFloat("speed", 3);
    anim->Step(0.01f);  // into run; its clip is 0.4 s with a step at 0.15 s
    ASSERT_EQ(anim->CurrentState(), "run");
    // Time in run starts at zero after the step that entered it. This reaches 0.14 s, just short
    // of the event, and the next step reaches 0.16 s, just past it.
    anim->Step(0.14f);
    EXPECT_TRUE(events.empty());
    anim->Step(0.02f);
    EXPECT_EQ(events, std::vector<std::string>{"Step"});
    anim->Step(0.2f);
    EXPECT_EQ(events.size(), 1u) << "not again before the next pass";
    anim->Step(0.1f);  // t = 0.46: the second pass is at 0.55
    EXPECT_EQ(events.size(), 1u);
    // Reaches 0.56 s, past the second event at 0.4 + 0.15 = 0.55 s.
    anim->Step(0.1f);
    EXPECT_EQ(events.size(), 2u);
    // Ten more passes of the clip, ten more events.
    for (int i = 0; i < 100; ++i) anim->Step(0.04f);
    // 100 steps of 0.04 s are 4 s, ten passes of 0.4 s, on top of the two events already seen. The
    // time ends at 4.56 s, just after the twelfth event at 4.55 s.
    EXPECT_EQ(events.size(), 12u);
    // A clip that does not loop sends its event once, however long it stays.
    events.clear();
    anim->SetTrigger("dead");
    anim->Step(0.01f);
    // 2.5 s is five times the clip's length, so an event repeated on each pass would show up
    // several times.
    for (int i = 0; i < 50; ++i) anim->Step(0.05f);
    EXPECT_EQ(events, std::vector<std::string>{"Stopped"});
}

TEST_F(AnimatorTest, ItRunsAfterTheUpdatesOfTheFrame) {
    anim->controller = Controller(kHero);
    engine->Frame();  // the new object joins
    engine->Frame();
    ASSERT_EQ(anim->CurrentState(), "idle");
    anim->SetFloat("speed", 2);
    // A parameter set between frames is acted on within the next one, with no frame of delay.
    engine->Frame();
    EXPECT_EQ(anim->CurrentState(), "run");
}

TEST_F(AnimatorTest, ShowsFramesOnANamedChild) {
    GameObject* body = engine->CreateObject("Body", object);
    auto* bodyRenderer = body->AddComponent<SpriteRenderer>();
    GameObject* other = engine->CreateObject("Other");
    auto* a = other->AddComponent<Animator>();
    // The child starts under another object and is moved before the animator first steps, so the
    // name has to be found among the children it has now. The new parent has no renderer of its
    // own that could take the frame instead.
    body->SetParent(other, false);
    a->renderer = "Body";
    a->controller = Controller(kHero);
    a->Step(0);
    ASSERT_TRUE(bodyRenderer->sprite);
    EXPECT_EQ(bodyRenderer->sprite->name, "idle-0");
}

TEST(AnimatorControllerFormat, BadDataIsOneClearError) {
    // Each text is well-formed JSON that breaks a rule of the format, and mentions is a piece of
    // the message it must give. In "event past the end" one frame at 10 fps lasts 0.1 s, so an
    // event at 0.5 s can never be reached. In "always firing" the transition has neither a
    // condition nor an exit time, so nothing would hold it back.
    struct Case {
        const char* name;
        const char* text;
        const char* mentions;
    } cases[] = {
        {"no states", R"({"clips": {}})", "\"states\""},
        {"unknown clip", R"({"states": {"a": {"clip": "nope"}}})", "no clip named \"nope\""},
        {"unknown parameter", R"({"states": {"a": {}, "b": {}}, "entry": "a",
            "transitions": [{"from": "a", "to": "b", "conditions": ["fast"]}]})",
         "no parameter \"fast\""},
        {"float without comparison",
         R"({"parameters": {"v": "float"}, "states": {"a": {}, "b": {}}, "entry": "a",
            "transitions": [{"from": "a", "to": "b", "conditions": ["v"]}]})",
         "is a float"},
        {"bool compared",
         R"({"parameters": {"g": "bool"}, "states": {"a": {}, "b": {}}, "entry": "a",
            "transitions": [{"from": "a", "to": "b", "conditions": ["g > 1"]}]})",
         "only floats"},
        {"bad comparison",
         R"({"parameters": {"v": "float"}, "states": {"a": {}, "b": {}}, "entry": "a",
            "transitions": [{"from": "a", "to": "b", "conditions": ["v >> 1"]}]})",
         "unknown comparison"},
        {"unknown target",
         R"({"states": {"a": {}}, "transitions": [{"from": "a", "to": "z", "exitTime": 1}]})",
         "no state \"z\""},
        {"always firing",
         R"({"states": {"a": {}, "b": {}}, "entry": "a", "transitions": [{"from": "a", "to": "b"}]})",
         "every frame"},
        {"no entry", R"({"states": {"a": {}, "b": {}}})", "entry"},
        {"bad fps", R"({"clips": {"c": {"frames": ["x"], "fps": 0}}, "states": {"c": {}}})", "fps"},
        {"event past the end",
         R"({"clips": {"c": {"frames": ["x"], "fps": 10, "events": [{"time": 0.5, "name": "E"}]}},
            "states": {"c": {}}})",
         "outside the clip"},
        {"no frames", R"({"clips": {"c": {"frames": []}}, "states": {"c": {}}})", "no frames"},
        {"bad parameter type", R"({"parameters": {"p": "int"}, "states": {"a": {}}})",
         "float, bool or trigger"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto ctrl = ParseAnimatorController(json::parse(c.text), "x", Named, error);
        EXPECT_FALSE(ctrl.has_value());
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
}

TEST(AnimatorControllerFormat, ABrokenControllerFileLogsAndPlaysNothing) {
    render_test::ErrorCount count;
    Engine engine(KELP_CONTENT_DIR);
    InstallRenderAssets(engine, KELP_CONTENT_DIR);
    // A failed load still gives an object, one without states, so callers get a usable reference
    // and the failure shows as a single logged error.
    auto missing = engine.assets().Get<AnimatorController>("no-such-controller");
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->states.empty());
    EXPECT_EQ(count.errors(), 1u);
}

TEST(AnimatorControllerFormat, TheGameControllersLoadCleanly) {
    render_test::ErrorCount count;
    Engine engine(KELP_CONTENT_DIR);
    InstallRenderAssets(engine, KELP_CONTENT_DIR);
    for (const char* name : {"character", "slash-1", "coin", "checkpoint-flag", "skill-shot-1"}) {
        auto c = engine.assets().Get<AnimatorController>(name);
        ASSERT_TRUE(c) << name;
        EXPECT_FALSE(c->states.empty()) << name;
        // A frame whose sprite is missing would still resolve, to a placeholder, so each frame's
        // flag is checked and not just its presence.
        for (const auto& clip : c->clips)
            for (const auto& f : clip.frames)
                EXPECT_FALSE(f->placeholder) << name << ": " << f->name;
    }
    // Parameters are found by name at run time, so renaming one in the content would break its
    // users without a compile error; this check catches it.
    auto hero = engine.assets().Get<AnimatorController>("character");
    for (const char* p : {"speed", "height_speed", "isGrounded", "isWall", "melee_attack",
                          "range_attack", "hurt", "dead", "finish", "reset"})
        EXPECT_TRUE(hero->FindParameter(p)) << p;
    // Covers installing the assets as well as loading the controllers, since the counter is
    // created before the engine.
    EXPECT_EQ(count.errors(), 0u);
}

}  // namespace
}  // namespace kelp
