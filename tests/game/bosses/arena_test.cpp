// The arena: the gate that shuts behind the hero, the trigger that starts the fight with its
// bar and music, and what a boss level does with deaths, continues and bad level data.
#include "boss_level.h"

#include "game/enemies/boss_fight_stage.h"
#include "game/enemies/boss_rules.h"
#include "game/enemies/close_gate_boss.h"
#include "game/enemies/detect_player_and_send_message.h"

namespace kelp::testing {
namespace {

// Builds a small arena by hand and checks a gate that slides to its target once the player steps
// into its trigger, a message trigger that wakes the boss and its stage together, and the errors
// logged for a boss that breaks the level's rules. The first two tests place their objects, start
// the level, put the game in play and only then move the player into a trigger, so that what
// changes next comes from that step.
class ArenaTest : public BossLevel {
  protected:
    /// A gate above a doorway at x = 0 that shuts 3 units down, and its trigger at x = 5.
    CloseGateBoss* Gate() {
        gate = engine->CreateObject("TheGate");
        gate->layer = LayerOf("Ground");
        // Centred on the object, this box fills y 3 to 6 while open; 3 units lower, at the closed
        // position's 1.5, it fills y 0 to 3.
        gate->AddComponent<BoxCollider2D>()->size = {1, 3};
        Place(gate, {0, 4.5f});
        GameObject* closed = engine->CreateObject("Gate Closed");
        Place(closed, {0, 1.5f});
        auto* c = Area("Gate Trigger", {5, 2}, {1, 4})->AddComponent<CloseGateBoss>();
        c->TheGate = gate;
        c->targetPos = closed;
        return c;
    }
    GameObject* gate = nullptr;
};

TEST_F(ArenaTest, TheGateShutsByAtMostOneUnitAFrameOnlyForThePlayer) {
    CloseGateBoss* closer = Gate();
    // Something that is not the player walks in: nothing.
    GameObject* crab = Area("Crab", {5, 2}, {1, 1}, "Enemies");
    StartBossLevel();
    Play();
    RunSeconds(1);
    EXPECT_FALSE(closer->close);
    EXPECT_EQ(gate->transform().position().y, 4.5f);
    engine->Destroy(crab);

    // The target 2.5 units off in the plane: 1, 1, then the last 0.5 exactly.
    engine->Find("Gate Closed")->transform().SetPosition({1.5f, 2.5f, 0});
    PlacePlayer({5, 1});
    Run(1);
    while (!closer->close) Run(1);
    std::vector<float> steps;
    Vec3 last = gate->transform().position();
    for (int i = 0; i < 6; ++i) {
        Run(1);
        const Vec3 now = gate->transform().position();
        steps.push_back(PlaneDistance(now, last));
        last = now;
    }
    EXPECT_NEAR(steps[0], 1, 1e-5f);
    // If the gate already moved in the frame that set close, the steps read 1, 0.5, 0 instead of
    // 1, 1, 0.5, so the second has only an upper bound.
    EXPECT_LE(steps[1], 1 + 1e-5f);
    EXPECT_EQ(gate->transform().position(), (Vec3{1.5f, 2.5f, 0})) << "exactly at targetPos";
    // At most three frames cover the 2.5 units, so the sixth must find the gate at rest.
    EXPECT_EQ(steps[5], 0);
    Park();
    RunSeconds(2);
    EXPECT_EQ(gate->transform().position(), (Vec3{1.5f, 2.5f, 0})) << "nothing opens it";
}

TEST_F(ArenaTest, TheFightTriggerStartsTheBossShowsItsBarAndPlaysTheBossTheme) {
    Gate();
    BOSS_1* boss = Walker({20, 0});
    GameObject* shown = &boss->HealthBar->gameObject();
    shown->SetActive(false);
    GameObject* stageObject = engine->CreateObject("Boss Stage");
    auto* stage = stageObject->AddComponent<BossFightStage>();
    EXPECT_EQ(stage->musicVolume, 0.5f);
    stage->music = Clip("boss");
    stage->Show = shown;
    auto* fight = Area("Fight Trigger", {7, 2}, {1, 4})->AddComponent<DetectPlayerAndSendMessage>();
    fight->message = "Play";
    // One message reaches both: the boss starts to move, while the stage shows the bar and changes
    // the music.
    fight->Targets = {&boss->gameObject(), stageObject};
    StartBossLevel();
    lm->isLastLevelOfWorld = true;
    Play();
    RunSeconds(1);
    EXPECT_FALSE(boss->moving);
    EXPECT_NE(audio->music, "boss");
    PlacePlayer({7, 1});
    Run(2);
    EXPECT_TRUE(boss->moving) << "the boss was sent Play";
    EXPECT_TRUE(shown->activeSelf()) << "the bar shows";
    EXPECT_EQ(audio->music, "boss");
    EXPECT_FALSE(fight->gameObject().activeSelf()) << "it fires once";
}

TEST_F(ArenaTest, BossesOutsideALastLevelOrThatCannotDieAreLevelDataErrors) {
    StartBossLevel();
    struct Case {
        const char* name;
        bool lastLevel;
        float damagePerHit;
        // One error per broken rule: 0 and -5 break the same damage rule and give 1, a wrong level
        // together with 0 gives 2.
        int errors;
    };
    const Case cases[] = {
        {"a boss in the last level of its world", true, 10, 0},
        {"a boss in a level before the last", false, 10, 1},
        {"a boss that loses nothing per hit", true, 0, 1},
        {"a boss that heals per hit", true, -5, 1},
        {"both", false, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lm->isLastLevelOfWorld = c.lastLevel;
        log::ClearCaptured();
        BOSS_2* boss = Thrower({30, 0}, false);
        // Set before the boss's first frame, since the two frames run next are where the check
        // must report it.
        boss->damagePerHit = c.damagePerHit;
        Run(2);
        EXPECT_EQ(CapturedErrorCount(), c.errors) << CapturedErrors();
        if (c.errors) {
            EXPECT_NE(CapturedErrors().find("Level data error"), std::string::npos);
        }
        engine->Destroy(&boss->gameObject());
        Run(1);
    }
}

}  // namespace
}  // namespace kelp::testing
