// Staging: spawners, monster groups that wait for the player, and the one-shot trigger that
// sends a named message to its targets.
#include "enemy_level.h"
#include "game/enemies/auto_spawn.h"
#include "game/enemies/detect_player_and_send_message.h"
#include "game/enemies/monster_trigger_helper.h"
#include "game/flow/game_context.h"

namespace kelp::testing {
namespace {

/// A receiver of the message "Play" that counts its calls.
class PlayCounter : public Component {
  public:
    // Reached by name through the registry, not called directly by the tests.
    void Play() { ++plays; }
    int plays = 0;
};

class StagingTest : public EnemyLevel {
  protected:
    // Runs before each test, and again for each row of the spawner test, so the same type is
    // registered many times in one process.
    void SetUp() override {
        EnemyLevel::SetUp();
        Registry::Global().Register<PlayCounter>("PlayCounter").op("Play", &PlayCounter::Play);
        // A fixed seed makes the spawners' random waits the same on each run.
        SeedRandom(*engine, 11);
    }
    // With autoSpawn off the spawner stays idle until it receives the message "Play". The sound
    // and the two objects are set so that spawns can be counted in more than one way.
    AutoSpawn* Spawner(Vec2 at, int maxItems, bool autoSpawn = true) {
        GameObject* o = engine->CreateObject("Spawner");
        Place(o, at);
        auto* s = o->AddComponent<AutoSpawn>();
        s->SpawnObjects = {Effect("Crab A"), Effect("Crab B")};
        s->maxItemsSpawned = maxItems;
        s->autoSpawn = autoSpawn;
        s->TimeMin = 0.3f;
        s->TimeMax = 0.6f;
        s->spawnSound = Clip("den opens");
        return s;
    }
    // A spawn may be either object, so only the sum of both is a reliable count.
    int Spawned() const { return CountNamed("Crab A") + CountNamed("Crab B"); }
};

TEST_F(StagingTest, ASpawnerMakesItsLimitOrOneAndStopsWhenPlayStops) {
    struct Case {
        const char* name;
        int maxItemsSpawned;
        bool playing;
        int spawned;
    };
    const Case cases[] = {
        {"a limit of 3 makes three", 3, true, 3},
        {"a limit of 1 makes one", 1, true, 1},
        {"a limit of 0 makes one", 0, true, 1},
        {"a negative limit makes one", -2, true, 1},
        {"outside play only the first comes", 7, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already called SetUp before the first row and calls TearDown after the
        // last. The fixture therefore has to bear two SetUps in a row at the start and two
        // TearDowns at the end.
        SetUp();  // a fresh level for every row
        AutoSpawn* s = Spawner({5, 0}, c.maxItemsSpawned);
        StartLevel();
        if (c.playing) Play();
        // Long enough for the limit to be what stops a spawner: even 7 waits of at most 0.6 s take
        // 4.2 s. In the last row only the missing play can explain a single spawn.
        RunSeconds(6);
        EXPECT_EQ(Spawned(), c.spawned);
        EXPECT_EQ(s->counter, c.spawned);
        EXPECT_EQ(Played("den opens"), c.spawned);
        for (GameObject* o : engine->AllObjects()) {
            if (o->name == "Crab A" || o->name == "Crab B") {
                EXPECT_EQ(o->transform().position(), (Vec3{5, 0, 0}));
            }
        }
        TearDown();
    }
}

TEST_F(StagingTest, SpawnsComeAfterWaitsDrawnBetweenTimeMinAndTimeMax) {
    // 6 s hold at most 20 waits of 0.3 s, so the limit does not cut the series short.
    AutoSpawn* s = Spawner({0, 0}, 20);
    StartLevel(2);  // everything joins, then starts
    Play();
    std::vector<int> at;  // frames of the spawns
    for (int frame = 1; frame <= Frames(6); ++frame) {
        const int before = s->counter;
        Run(1);
        if (s->counter != before) at.push_back(frame);
    }
    // At 0.02 s a frame the run has 300 frames and a wait lasts at most 31, which gives at least 9
    // spawns.
    ASSERT_GE(at.size(), 9u);
    // One frame fewer than the later gaps may have, because the first wait can already have begun
    // in the last frame of StartLevel.
    EXPECT_GE(at[0], Frames(0.3f) - 1);
    EXPECT_LE(at[0], Frames(0.6f) + 1);
    bool differ = false;
    for (std::size_t i = 1; i < at.size(); ++i) {
        EXPECT_GE(at[i] - at[i - 1], Frames(0.3f));
        EXPECT_LE(at[i] - at[i - 1], Frames(0.6f) + 1);
        // Each gap is compared with the first one; a single different gap is enough to show that
        // the wait is not drawn once and reused.
        differ = differ || at[i] - at[i - 1] != at[1] - at[0];
    }
    EXPECT_TRUE(differ) << "the waits are drawn anew";
}

TEST_F(StagingTest, ADetectorWithNoTargetsDoesNothingAtAll) {
    GameObject* d = Area("Boss Gate", {0, 0}, {2, 2});
    auto* detect = d->AddComponent<DetectPlayerAndSendMessage>();
    detect->message = "Play";
    detect->detectSound = Clip("gate");
    StartLevel();
    PlacePlayer({0, 0});
    Run(2);
    // With nobody to tell, the detector is not used up: it stays on and keeps silent although the
    // player stands in it.
    EXPECT_TRUE(d->activeSelf());
    EXPECT_EQ(Played("gate"), 0);
}

TEST_F(StagingTest, ADetectorSendsItsMessageToEveryTargetOnceAndGoesOut) {
    AutoSpawn* spawner = Spawner({20, 0}, 2, false);
    GameObject* twin = engine->CreateObject("Twin Receivers");
    auto* first = twin->AddComponent<PlayCounter>();
    auto* second = twin->AddComponent<PlayCounter>();
    GameObject* deaf = engine->CreateObject("Deaf");
    GameObject* d = Area("Boss Gate", {0, 0}, {2, 2});
    auto* detect = d->AddComponent<DetectPlayerAndSendMessage>();
    detect->message = "Play";
    detect->detectSound = Clip("gate");
    // Four kinds of target: a spawner, an object with two receivers, one with none, and an empty
    // entry. The last two must be skipped without keeping the message from the others.
    detect->Targets = {&spawner->gameObject(), twin, deaf, nullptr};
    StartLevel();
    Play();
    // More than three times TimeMax, so an idle spawner cannot be mistaken for a slow one.
    RunSeconds(2);
    EXPECT_EQ(Spawned(), 0) << "the spawner waits to be told";

    PlacePlayer({0, 0});
    Run(2);
    EXPECT_EQ(first->plays, 1);
    EXPECT_EQ(second->plays, 1) << "every component that offers the operation";
    EXPECT_EQ(Played("gate"), 1);
    EXPECT_FALSE(d->activeSelf());
    // Two waits of at most 0.6 s end within 1.2 s, so both spawns are due by now.
    RunSeconds(2);
    EXPECT_EQ(Spawned(), 2);

    Park();
    Run(2);
    PlacePlayer({0, 0});
    Run(2);
    EXPECT_EQ(first->plays, 1) << "it fired once";
    // Unlike the enemies, the detector is not switched on again by the checkpoint.
    Respawn();
    PlacePlayer({0, 0});
    Run(2);
    EXPECT_EQ(first->plays, 1) << "and does not come back";
}

TEST_F(StagingTest, AMonsterGroupIsSwitchedOff01SecondAfterItsStart) {
    // Left of every checkpoint: no respawn touches this group.
    Ground("Ground", {-80, -0.5f}, {20, 1});
    EnemyAI* m = Enemy({-80, 0}, "Grouped");
    auto* helper = Area("Group Area", {-85, 1}, {2, 2})->AddComponent<MonsterTriggerHelper>();
    helper->Monsters = {&m->gameObject()};
    StartLevel(2);  // everything joins, then starts
    // 0.08 s is 4 frames and the further 0.04 s makes 6, so the switch-off at 0.1 s, the fifth,
    // lies between the two checks.
    RunSeconds(0.08f);
    EXPECT_TRUE(m->gameObject().activeSelf());
    RunSeconds(0.04f);
    EXPECT_FALSE(m->gameObject().activeSelf());
}

TEST_F(StagingTest, AMonsterGroupWaitsSwitchedOffUntilThePlayerWalksIn) {
    Ground("Ground", {10, -0.5f}, {40, 1});
    EnemyAI* a = Enemy({8, 0}, "Grouped A");
    EnemyAI* b = Enemy({12, 0}, "Grouped B");
    GameObject* h = Area("Group Area", {0, 1}, {2, 2});
    auto* helper = h->AddComponent<MonsterTriggerHelper>();
    helper->Monsters = {&a->gameObject(), &b->gameObject(), nullptr};
    StartLevel(2);  // everything joins, then starts
    // This is what the delay is good for: the monsters are still on when the checkpoint collects
    // its listeners, and so the respawn further down can bring them back.
    EXPECT_EQ(checkpoint->listListener.size(), 3u) << "both monsters and the helper were found on";
    // Off 0.1 s after start (and, if the level's first placement of the player reset them
    // after that, 0.1 s after it).
    RunSeconds(0.3f);
    EXPECT_FALSE(a->gameObject().activeSelf());
    EXPECT_FALSE(b->gameObject().activeSelf());
    Park();
    // Time alone does not wake the group, nor does a player who is elsewhere.
    RunSeconds(1);
    EXPECT_FALSE(a->gameObject().activeSelf());

    PlacePlayer({0, 1});
    Run(2);
    EXPECT_TRUE(a->gameObject().activeSelf());
    EXPECT_TRUE(b->gameObject().activeSelf());
    RunSeconds(1);
    EXPECT_LT(PositionOf(*a).x, 8) << "walking";

    // A respawn puts the monsters back (switching them on), then the group off 0.1 s later.
    Park();
    Respawn();
    EXPECT_TRUE(a->gameObject().activeSelf());
    EXPECT_EQ(PositionOf(*a), (Vec2{8, 0.5f}));
    RunSeconds(0.08f);
    EXPECT_TRUE(a->gameObject().activeSelf());
    RunSeconds(0.04f);
    // The helper was already used once by the player's visit. That it switches the group off again
    // shows that the respawn starts it afresh.
    EXPECT_FALSE(a->gameObject().activeSelf());
    EXPECT_FALSE(b->gameObject().activeSelf());
}

}  // namespace
}  // namespace kelp::testing
