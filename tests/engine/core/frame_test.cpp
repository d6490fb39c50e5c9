// The order of the phases within a frame and the fixed-step accumulator.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/game_time.h"
#include "tests/engine/core/core_test_support.h"

namespace kelp::core_test {
namespace {

/// Writes its calls into the journal beside the components' hooks.
class RecordingSystem : public EngineSystem {
  public:
    int steps = 0;
    // Runs once per fixed step, after the components' FixedUpdate of the same step.
    void FixedStep(float dt) override {
        ++steps;
        lastDt = dt;
        // Written without a null check, so the system may step only while the fixture has its
        // journal set.
        gJournal->lines.push_back("system:FixedStep");
    }
    void BeforeFlush(Engine& /*engine*/) override {
        gJournal->lines.push_back("system:BeforeFlush");
    }
    float lastDt = 0;
};

// Waits before it writes, so the first line appears in the frame after the one that started it.
// The loop has no end and uses `p` at each resume, so the probe has to outlive the routine.
Routine NoteEveryFrame(Probe* p) {
    for (;;) {
        co_await NextFrame{};
        gJournal->Add(p->gameObject(), "routine");
    }
}

using FrameTest = CoreTest;

// Frame hooks are called only for types that override them; an override in a base counts.
struct UpdatesOnly : Component {
    int fixed = 0, updates = 0, late = 0;
    void Update() override { ++updates; }
};
// Overrides one hook and inherits another; FrameHooksOf has to report both bits, or the engine
// would skip the inherited Update.
struct InheritsUpdate : UpdatesOnly {
    void FixedUpdate() override { ++fixed; }
};
struct Still : Component {};
static_assert(Component::FrameHooksOf<Still>() == 0);
static_assert(Component::FrameHooksOf<UpdatesOnly>() == Component::kUpdate);
static_assert(Component::FrameHooksOf<InheritsUpdate>() ==
              (Component::kUpdate | Component::kFixedUpdate));

TEST_F(FrameTest, InheritedFrameHooksAreCalled) {
    engine->time().frameLength = GameTime::kFixedStep;  // one fixed step per frame
    GameObject* o = engine->CreateObject("Hooked");
    auto* c = o->AddComponent<InheritsUpdate>();
    o->AddComponent<Still>();
    Run(1);  // joins the frame loop at this frame's end
    Run(3);
    // The object was created between frames, so the first Run only brings it in and three of the
    // four frames count.
    EXPECT_EQ(c->updates, 3);
    EXPECT_EQ(c->fixed, 3);
}

TEST_F(FrameTest, PhasesRunInTheirOrderWithinOneFrame) {
    auto* system = engine->AddSystem(std::make_unique<RecordingSystem>());
    engine->time().frameLength = GameTime::kFixedStep;  // one fixed step per frame
    Load("one-probe");
    Probe* p = Find("P")->GetComponent<Probe>();
    // Set after Load, when Awake and OnEnable have already run; Start is still to come in the
    // first frame.
    p->react = [](Probe& self, std::string_view hook) {
        if (hook != "Start") return;
        self.StartRoutine(NoteEveryFrame(&self));
        // Due one fixed step after Start, which at this frame length is the next frame. That is
        // why neither Ping nor the routine is in the first list.
        self.Invoke("Ping", GameTime::kFixedStep, GameTime::kFixedStep);
    };
    journal.Clear();

    Run(1);
    // A loaded object starts in the very next frame, without the extra frame that a created one
    // needs.
    EXPECT_EQ(journal.lines,
              (std::vector<std::string>{"P:Start", "P:FixedUpdate", "system:FixedStep", "P:Update",
                                        "P:LateUpdate", "system:BeforeFlush"}));
    journal.Clear();
    Run(1);
    // Between Update and LateUpdate, routines resume first and due invokes follow.
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"P:FixedUpdate", "system:FixedStep",
                                                       "P:Update", "P:routine", "P:Ping",
                                                       "P:LateUpdate", "system:BeforeFlush"}));
    EXPECT_EQ(system->steps, 2);
    EXPECT_FLOAT_EQ(system->lastDt, GameTime::kFixedStep);
}

TEST_F(FrameTest, DeltaTimeIsTheFixedStepInsideFixedUpdateAndTheScaledFrameElsewhere) {
    engine->time().timeScale = 2;
    Load("one-probe");
    Probe* p = Find("P")->GetComponent<Probe>();
    std::vector<std::pair<bool, float>> fixed, update;
    p->react = [&](Probe&, std::string_view hook) {
        if (hook != "FixedUpdate" && hook != "Update") return;
        // Read inside the hook, because the engine switches deltaTime and inFixedStep between the
        // phases of a frame.
        const GameTime& t = engine->time();
        (hook == "Update" ? update : fixed).emplace_back(t.inFixedStep, t.deltaTime);
    };
    Run(3);
    // At double speed a frame is 2/60 s, about 0.033 s, which covers a 0.02 s step from the first
    // frame on. Without this check the loop below could pass on an empty list.
    ASSERT_FALSE(fixed.empty());
    for (auto& [in, dt] : fixed) {
        EXPECT_TRUE(in);
        EXPECT_FLOAT_EQ(dt, GameTime::kFixedStep);
    }
    ASSERT_EQ(update.size(), 3u);
    for (auto& [in, dt] : update) {
        EXPECT_FALSE(in);
        EXPECT_FLOAT_EQ(dt, 2.0f / 60.0f);
    }
    EXPECT_FLOAT_EQ(engine->time().unscaledDeltaTime, 1.0f / 60.0f);
    // Three frames of 2/60 s each.
    EXPECT_NEAR(engine->time().time, 6.0 / 60.0, 1e-6);
    EXPECT_EQ(engine->time().frameCount, 3);
}

// One row of the step count table. Apart from the bounded row, expectedSteps is the game time
// divided by the 0.02 s step: for half_speed, 120 frames * 1/60 s * 0.5 = 1 s, so 50 steps.
struct StepCase {
    const char* what;
    float frameLength;
    float timeScale;
    int frames;
    int expectedSteps;
};

// googletest finds this by argument-dependent lookup and prints the row's name in place of its
// bytes.
void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.what;
}

class FixedStepCount : public CoreTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(FixedStepCount, MatchesTheGameTimeOfTheFrames) {
    const StepCase& c = GetParam();
    auto* system = engine->AddSystem(std::make_unique<RecordingSystem>());
    Load("one-probe");
    engine->time().frameLength = c.frameLength;
    engine->time().timeScale = c.timeScale;
    Probe* p = Find("P")->GetComponent<Probe>();
    // The largest number of steps seen in a single frame; the total alone would not show a frame
    // that went over the bound.
    int most = 0;
    for (int i = 0; i < c.frames; ++i) {
        int before = p->fixedUpdates;
        engine->Frame();
        most = std::max(most, p->fixedUpdates - before);
    }
    EXPECT_EQ(p->fixedUpdates, c.expectedSteps);
    EXPECT_EQ(system->steps, c.expectedSteps);
    EXPECT_LE(most, GameTime::kMaxFixedStepsPerFrame);
    // Game time moves by the whole scaled frame even where steps are dropped: the bounded row ends
    // at 1.5 s although its 24 steps cover only 0.48 s.
    EXPECT_NEAR(engine->time().time, double(c.frameLength) * c.timeScale * c.frames, 1e-4);
}

// The last argument turns `what` into the test's name, so it must be unique and made of letters,
// digits and underscores. The ten-minute row (600 s, 30000 steps) would show rounding that adds up
// in the accumulator.
INSTANTIATE_TEST_SUITE_P(
    Frames, FixedStepCount,
    ::testing::Values(StepCase{"one_second_at_60", 1.0f / 60, 1, 60, 50},
                      StepCase{"one_second_at_30", 1.0f / 30, 1, 30, 50},
                      StepCase{"one_second_at_120", 1.0f / 120, 1, 120, 50},
                      StepCase{"ten_minutes_at_60", 1.0f / 60, 1, 36000, 30000},
                      StepCase{"step_long_frames", 0.02f, 1, 10, 10},
                      StepCase{"half_speed", 1.0f / 60, 0.5f, 120, 50},
                      StepCase{"paused", 1.0f / 60, 0, 60, 0},
                      // Half a second a frame would need 25 steps; the bound holds it at 8.
                      StepCase{"bounded", 0.5f, 1, 3, 3 * GameTime::kMaxFixedStepsPerFrame}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(FrameTest, ABoundedFrameDropsItsBacklog) {
    Load("one-probe");
    Probe* p = Find("P")->GetComponent<Probe>();
    engine->time().frameLength = 1.0f;
    Run(1);
    EXPECT_EQ(p->fixedUpdates, GameTime::kMaxFixedStepsPerFrame);
    // Back to normal frames: no catching up on the 42 steps left over.
    engine->time().frameLength = GameTime::kFixedStep;
    Run(1);
    // One normal frame adds one step, 9 in all. A kept backlog would have run another 8 and ended
    // at 16.
    EXPECT_EQ(p->fixedUpdates, GameTime::kMaxFixedStepsPerFrame + 1);
}

TEST_F(FrameTest, APausedGameStillRunsFramesButNoGameTimePasses) {
    Load("one-probe");
    Probe* p = Find("P")->GetComponent<Probe>();
    engine->time().timeScale = 0;
    Run(10);
    EXPECT_EQ(p->updates, 10);
    EXPECT_EQ(p->fixedUpdates, 0);
    EXPECT_EQ(engine->time().time, 0);
    EXPECT_EQ(engine->time().deltaTime, 0);
    engine->time().timeScale = 1;
    Run(60);
    // One second after the pause gives exactly 50 steps, so the paused frames left nothing in the
    // accumulator.
    EXPECT_EQ(p->fixedUpdates, 50);
}

}  // namespace
}  // namespace kelp::core_test
