// Routines, delayed calls by name and named messages.
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "tests/engine/core/core_test_support.h"

namespace kelp::core_test {
namespace {

/// What a routine did: the frames it resumed in, whether it ran to its end, whether its
/// coroutine frame is gone.
struct Track {
    // Holds the value of frameCount at each resume, so a test can compare exact frames and also
    // catch a resume that came twice.
    std::vector<int64_t> resumes;
    bool finished = false;
    bool destroyed = false;
    // Set by routines that stop themselves or switch their object off, right after that call. It
    // shows that the code up to the next co_await still ran.
    bool ranPastStop = false;
};

/// Lives in a coroutine frame and tells when that frame is destroyed.
struct FrameGuard {
    // Written through by the destructor, so the Track must still exist when the coroutine frame
    // goes away.
    Track* track;
    // Runs when the body ends, when an exception unwinds it, and when a suspended frame is
    // destroyed from outside. Tests therefore read `destroyed` for every way a routine can be
    // over, and `finished` only for a normal end.
    ~FrameGuard() { track->destroyed = true; }
};

// Parameters are copied into the coroutine frame, but these are pointers: the engine and the Track
// have to outlive the wait.
Routine AfterSeconds(Engine* e, float seconds, Track* t) {
    FrameGuard g{t};
    co_await WaitSeconds{seconds};
    t->resumes.push_back(e->time().frameCount);
    t->finished = true;
}

// Has no end of its own. If its Track says destroyed, something outside the routine ended it.
Routine EveryFrame(Engine* e, Track* t) {
    FrameGuard g{t};
    for (;;) {
        co_await NextFrame{};
        t->resumes.push_back(e->time().frameCount);
    }
}

// Takes the operation by value, so the coroutine frame holds its own handle while it waits. That
// handle is let go only when the frame is destroyed, which the use_count checks rely on.
Routine AfterOperation(Engine* e, AsyncOperation op, Track* t) {
    FrameGuard g{t};
    co_await WaitFor{op};
    t->resumes.push_back(e->time().frameCount);
    t->finished = true;
}

// Starts the inner routine while it is itself being resumed, so a routine is added in the middle
// of the engine's pass over the running ones. The second wait shows that the outer one carries on
// undisturbed.
Routine StartsAnother(Component* owner, Track* outer, Track* inner) {
    co_await NextFrame{};
    outer->resumes.push_back(owner->engine().time().frameCount);
    owner->StartRoutine(EveryFrame(&owner->engine(), inner));
    co_await NextFrame{};
    outer->resumes.push_back(owner->engine().time().frameCount);
    outer->finished = true;
}

// The id comes by pointer because it exists only once StartRoutine has returned, while the
// coroutine's arguments are made before that. It is read after the first wait, when the test has
// stored it.
Routine StopsItself(Component* owner, const RoutineId* self, Track* t) {
    FrameGuard g{t};
    co_await NextFrame{};
    t->resumes.push_back(owner->engine().time().frameCount);
    owner->StopRoutine(*self);
    t->ranPastStop = true;  // a stop takes effect at the routine's next wait
    co_await NextFrame{};
    t->resumes.push_back(owner->engine().time().frameCount);
}

Routine SwitchesItsObjectOff(Component* owner, Track* t) {
    FrameGuard g{t};
    co_await NextFrame{};
    // Switching the object off stops its routines, this one included, while its body is still
    // running. The body goes on to the next co_await and is not resumed from there.
    owner->gameObject().SetActive(false);
    t->ranPastStop = true;
    co_await NextFrame{};
    // Reached only if the stop failed, so an entry in `resumes` makes the test fail.
    t->resumes.push_back(owner->engine().time().frameCount);
}

Routine RemovesItsObject(Component* owner, Track* t) {
    FrameGuard g{t};
    co_await NextFrame{};
    // Destroy waits for the flush of this frame. By then the routine is suspended at its second
    // wait, and the flush can destroy its frame there.
    owner->engine().Destroy(&owner->gameObject());
    co_await NextFrame{};
    t->resumes.push_back(owner->engine().time().frameCount);
}

// The co_return alone makes this a coroutine. It never waits, so it is over before StartRoutine
// returns.
Routine EndsAtOnce(Track* t) {
    t->finished = true;
    co_return;
}

// Waits once before throwing, so that the exception comes out of a resume by the engine and not
// out of the call that starts the routine.
Routine Throws(Track* t) {
    FrameGuard g{t};
    co_await NextFrame{};
    throw std::runtime_error("the routine broke");
}

class RoutineTest : public CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        Load("one-probe");
        p = &Get<Probe>("P");
    }
    /// Outlives the engine, so that routines still waiting at the end may write to it.
    Track& NewTrack() { return tracks.emplace_back(); }

    Probe* p = nullptr;
    // A deque, because emplace_back leaves references to its earlier elements valid. Coroutine
    // frames keep pointers to these Tracks, which a growing vector would move.
    std::deque<Track> tracks;
};

// --- waits ----------------------------------------------------------------------------------

struct WaitCase {
    const char* what;
    int startAfterFrames;
    float seconds;
    // Counted from the start of the routine, not from the start of the game: started after 10
    // frames with 60 to wait, it resumes in frame 70.
    int framesToWait;
};

void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << c.what;
}

class WaitSecondsCount : public RoutineTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitSecondsCount, CountsGameTimeInFrames) {
    const WaitCase& c = GetParam();
    Run(c.startAfterFrames);
    Track& t = NewTrack();
    p->StartRoutine(AfterSeconds(engine.get(), c.seconds, &t));
    // The ten extra frames would show a second resume, since the comparison below allows exactly
    // one entry.
    Run(c.framesToWait + 10);
    EXPECT_EQ(t.resumes, std::vector<int64_t>{c.startAfterFrames + c.framesToWait});
    EXPECT_TRUE(t.finished);
    EXPECT_TRUE(t.destroyed);
    EXPECT_EQ(p->engine().routines().RunningCount(), 0u);
}

// Frames last 1/60 second here, so 0.5 s is 30 frames and 2.5 s is 150; started after frame 7, the
// latter resumes in frame 157. Zero and negative times still cost one frame, never none.
INSTANTIATE_TEST_SUITE_P(Routines, WaitSecondsCount,
                         ::testing::Values(WaitCase{"zero_is_the_next_frame", 0, 0, 1},
                                           WaitCase{"one_frame", 0, 1.0f / 60, 1},
                                           WaitCase{"half_second", 0, 0.5f, 30},
                                           WaitCase{"one_second", 0, 1, 60},
                                           WaitCase{"one_second_later_in_the_game", 10, 1, 60},
                                           WaitCase{"two_and_a_half", 7, 2.5f, 150},
                                           WaitCase{"negative_is_the_next_frame", 3, -1, 1}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(RoutineTest, NextFrameResumesOncePerFrame) {
    Track& t = NewTrack();
    RoutineId id = p->StartRoutine(EveryFrame(engine.get(), &t));
    // Zero is the id of no routine, as ARoutineThatEndsAtOnceHasNoId shows, so a waiting routine
    // must get another one.
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(t.resumes.empty());
    Run(4);
    EXPECT_EQ(t.resumes, (std::vector<int64_t>{1, 2, 3, 4}));
}

TEST_F(RoutineTest, AWaitBegunDuringAFrameNeverEndsInThatFrame) {
    Track& seconds = NewTrack();
    Track& next = NewTrack();
    p->react = [&](Probe& self, std::string_view hook) {
        // Acts in the third update only, which is frame 3. Both routines are thus started in the
        // middle of a frame, and 4 is the first frame they may resume in.
        if (hook != "Update" || self.updates != 3) return;
        self.StartRoutine(AfterSeconds(engine.get(), 0, &seconds));
        self.StartRoutine(EveryFrame(engine.get(), &next));
    };
    Run(5);
    EXPECT_EQ(seconds.resumes, std::vector<int64_t>{4});
    EXPECT_EQ(next.resumes, (std::vector<int64_t>{4, 5}));
}

// The timed wait needs 30 frames of game time. Ten pass before the pause and the 100 paused frames
// add nothing, so 20 remain: after 19 it still waits, and the next one is frame 10 + 100 + 20 =
// 130.
TEST_F(RoutineTest, APausedGameFreezesTimedWaitsButNotFrameWaits) {
    Track& timed = NewTrack();
    Track& frames = NewTrack();
    p->StartRoutine(AfterSeconds(engine.get(), 0.5f, &timed));
    p->StartRoutine(EveryFrame(engine.get(), &frames));
    Run(10);
    engine->time().timeScale = 0;
    Run(100);
    EXPECT_TRUE(timed.resumes.empty());
    EXPECT_EQ(frames.resumes.size(), 110u);
    engine->time().timeScale = 1;
    Run(19);
    EXPECT_TRUE(timed.resumes.empty());
    Run(1);
    EXPECT_EQ(timed.resumes, std::vector<int64_t>{130});
}

TEST_F(RoutineTest, WaitForResumesInTheFirstFrameAfterTheOperationIsDone) {
    AsyncOperation pending, alreadyDone;
    alreadyDone.Complete();
    Track& a = NewTrack();
    Track& b = NewTrack();
    p->StartRoutine(AfterOperation(engine.get(), pending, &a));
    p->StartRoutine(AfterOperation(engine.get(), alreadyDone, &b));
    Run(10);
    EXPECT_TRUE(a.resumes.empty());
    EXPECT_EQ(b.resumes, std::vector<int64_t>{1});  // done already, still not at once
    // The text is an error, yet the operation counts as done: a wait ends on failure as well as on
    // success. Completing it resumes nobody directly; the routine goes on in the next frame, 11.
    pending.Complete("failed, but done");
    EXPECT_TRUE(a.resumes.empty());
    Run(2);
    EXPECT_EQ(a.resumes, std::vector<int64_t>{11});
    // Both routines are over: the operations are held here only, once each.
    EXPECT_TRUE(a.destroyed && b.destroyed);
    EXPECT_EQ(pending.state().use_count(), 1);
    EXPECT_EQ(alreadyDone.state().use_count(), 1);
}

// --- stopping -------------------------------------------------------------------------------

TEST_F(RoutineTest, StoppingByIdOrAllAtOnce) {
    Track& a = NewTrack();
    Track& b = NewTrack();
    Track& c = NewTrack();
    RoutineId ia = p->StartRoutine(EveryFrame(engine.get(), &a));
    p->StartRoutine(EveryFrame(engine.get(), &b));
    p->StartRoutine(EveryFrame(engine.get(), &c));
    Run(2);
    p->StopRoutine(ia);
    // The coroutine frame is gone as soon as StopRoutine returns, with no frame of the game in
    // between. This holds for stops from outside; a routine that stops itself first runs on to its
    // next wait.
    EXPECT_TRUE(a.destroyed);
    // With an owner, only that component's routines are counted; without an argument, all of them.
    EXPECT_EQ(engine->routines().RunningCount(p), 2u);
    Run(1);
    p->StopAllRoutines();
    EXPECT_TRUE(b.destroyed && c.destroyed);
    EXPECT_EQ(engine->routines().RunningCount(p), 0u);
    Run(2);
    EXPECT_EQ(a.resumes, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(b.resumes, (std::vector<int64_t>{1, 2, 3}));
    p->StopRoutine(ia);  // stopping again, or a routine that never was: nothing
    p->StopRoutine(0);
    p->StopRoutine(12345);
}

// Routines belong to the component that started them, so stopping all of `p` must not touch those
// of `q`.
TEST_F(RoutineTest, StoppingOneOwnerLeavesTheOthersRoutines) {
    GameObject* other = engine->CreateObject("Other");
    Probe* q = other->AddComponent<Probe>();
    Track& mine = NewTrack();
    Track& theirs = NewTrack();
    p->StartRoutine(EveryFrame(engine.get(), &mine));
    q->StartRoutine(EveryFrame(engine.get(), &theirs));
    p->StopAllRoutines();
    Run(2);
    EXPECT_TRUE(mine.resumes.empty());
    EXPECT_EQ(theirs.resumes.size(), 2u);
}

TEST_F(RoutineTest, SwitchingTheObjectOffOrRemovingItStopsItsRoutines) {
    struct Row {
        const char* what;
        bool removes;
        std::function<void(GameObject&)> act;
    };
    const Row rows[] = {
        {"switched off", false, [](GameObject& o) { o.SetActive(false); }},
        {"parent switched off", false, [](GameObject& o) { o.parent()->SetActive(false); }},
        {"removed", true, [&](GameObject& o) { engine->Destroy(&o); }},
        {"parent removed", true, [&](GameObject& o) { engine->Destroy(o.parent()); }},
    };
    // Each row builds its own pair of objects. The routine resumes once before the row acts:
    // switching off leaves it at one, while a removal lets it have one more frame before the
    // flush, hence two.
    for (const Row& r : rows) {
        GameObject* parent = engine->CreateObject("Parent");
        GameObject* child = engine->CreateObject("Child", parent);
        Probe* owner = child->AddComponent<Probe>();
        Track& t = NewTrack();
        owner->StartRoutine(EveryFrame(engine.get(), &t));
        Run(1);
        r.act(*child);
        Run(3);
        // Removal waits for the flush: the routine still has that frame.
        EXPECT_EQ(t.resumes.size(), r.removes ? 2u : 1u) << r.what;
        EXPECT_TRUE(t.destroyed) << r.what;
        // After a removal `child` and `parent` point to objects that are gone, so the steps below
        // are for the switched-off rows only.
        if (r.removes) continue;
        // Both are switched on because the row may have switched off either one.
        child->SetActive(true);
        parent->SetActive(true);
        Run(2);
        EXPECT_EQ(t.resumes.size(), 1u) << r.what << ": switching back on does not restart";
    }
}

TEST_F(RoutineTest, ARoutineMayStartAnother) {
    Track& outer = NewTrack();
    Track& inner = NewTrack();
    p->StartRoutine(StartsAnother(p, &outer, &inner));
    Run(4);
    EXPECT_EQ(outer.resumes, (std::vector<int64_t>{1, 2}));
    EXPECT_TRUE(outer.finished);
    // Started in frame 1, the inner routine first resumes in frame 2.
    EXPECT_EQ(inner.resumes, (std::vector<int64_t>{2, 3, 4}));
}

TEST_F(RoutineTest, ARoutineMayStopItself) {
    Track& t = NewTrack();
    // Declared before the start because the routine keeps its address and reads it in frame 1. It
    // has to stay in place until then.
    RoutineId id = 0;
    id = p->StartRoutine(StopsItself(p, &id, &t));
    Run(3);
    EXPECT_EQ(t.resumes, std::vector<int64_t>{1});
    EXPECT_TRUE(t.ranPastStop);
    EXPECT_TRUE(t.destroyed);
    EXPECT_EQ(engine->routines().RunningCount(), 0u);
}

TEST_F(RoutineTest, ARoutineMaySwitchOffOrRemoveItsOwnObject) {
    Track& off = NewTrack();
    Track& removed = NewTrack();
    p->StartRoutine(SwitchesItsObjectOff(p, &off));
    GameObject* other = engine->CreateObject("Other");
    Probe* q = other->AddComponent<Probe>();
    q->StartRoutine(RemovesItsObject(q, &removed));
    Run(3);
    EXPECT_TRUE(off.ranPastStop);
    EXPECT_TRUE(off.resumes.empty());
    EXPECT_TRUE(off.destroyed);
    EXPECT_TRUE(removed.resumes.empty());
    EXPECT_TRUE(removed.destroyed);
    // The routine's own request did go through: the flush removed the object along with the
    // routine.
    EXPECT_EQ(Find("Other"), nullptr);
}

TEST_F(RoutineTest, ARoutineThatEndsAtOnceHasNoId) {
    Track& t = NewTrack();
    // It ended inside this call, so there is nothing left to stop, and 0 is returned.
    // StopRoutine(0) does nothing, so callers may pass the result on unchecked.
    EXPECT_EQ(p->StartRoutine(EndsAtOnce(&t)), 0u);
    EXPECT_TRUE(t.finished);
    EXPECT_EQ(engine->routines().RunningCount(), 0u);
}

TEST_F(RoutineTest, AnExceptionEndsTheRoutineWithOneError) {
    Track& t = NewTrack();
    p->StartRoutine(Throws(&t));
    // The throw comes in frame 1. The two further frames show that the routine is not resumed
    // again and the error is not repeated.
    Run(3);
    EXPECT_TRUE(t.destroyed);
    auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u) << JoinLines(errors);
    EXPECT_NE(errors[0].find("the routine broke"), std::string::npos);
}

// --- delayed calls --------------------------------------------------------------------------

struct InvokeCase {
    const char* what;
    float delay;
    // Seconds between calls once the first has come; 0 means a single call.
    float repeat;
    int frames;
    int expectedCalls;
};

void PrintTo(const InvokeCase& c, std::ostream* os) {
    *os << c.what;
}

class InvokeCount : public RoutineTest, public ::testing::WithParamInterface<InvokeCase> {};

TEST_P(InvokeCount, CallsTheOperationWhenItsTimeHasCome) {
    const InvokeCase& c = GetParam();
    p->Invoke("Ping", c.delay, c.repeat);
    EXPECT_EQ(p->pings, 0) << "never at once";
    EXPECT_TRUE(p->IsInvoking("Ping"));
    Run(c.frames);
    EXPECT_EQ(p->pings, c.expectedCalls);
    // A call stays pending if it repeats or if its time has not come yet. A single call that was
    // made is forgotten.
    EXPECT_EQ(p->IsInvoking("Ping"), c.repeat > 0 || c.expectedCalls == 0);
}

// The repeating call comes at 0.5, 0.75 and 1.0 s, that is in frames 30, 45 and 60: three calls
// within 60 frames, but two within 59.
INSTANTIATE_TEST_SUITE_P(Invoke, InvokeCount,
                         ::testing::Values(InvokeCase{"zero_delay_next_frame", 0, 0, 1, 1},
                                           InvokeCase{"before_its_time", 1, 0, 59, 0},
                                           InvokeCase{"at_its_time", 1, 0, 60, 1},
                                           InvokeCase{"only_once", 1, 0, 600, 1},
                                           InvokeCase{"repeating", 0.5f, 0.25f, 60, 3},
                                           InvokeCase{"repeating_not_yet", 0.5f, 0.25f, 59, 2}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(RoutineTest, CancellingDelayedCalls) {
    p->Invoke("Ping", 0.1f, 0.1f);
    // At 0.1 s apiece the calls come in frames 6 and 12, and the third would come in frame 18.
    Run(13);
    EXPECT_EQ(p->pings, 2);
    p->CancelInvoke("Other");  // another name: nothing
    EXPECT_TRUE(p->IsInvoking("Ping"));
    p->CancelInvoke("Ping");
    EXPECT_FALSE(p->IsInvoking("Ping"));
    Run(60);
    EXPECT_EQ(p->pings, 2);

    p->Invoke("Ping", 0.1f);
    p->Invoke("Ping", 0.2f);
    p->CancelInvoke();  // every operation
    EXPECT_FALSE(p->IsInvoking(""));
    // Uncancelled, the two calls would have come 6 and 12 frames from here, well within these 60.
    Run(60);
    EXPECT_EQ(p->pings, 2);
}

TEST_F(RoutineTest, ARepeatingCallMayCancelItself) {
    p->react = [](Probe& self, std::string_view hook) {
        // Cancels from inside the very call that is being made, so the entry goes away while the
        // engine is still handling it. Left alone, the call would go on about once a frame.
        if (hook == "Ping" && self.pings == 2) self.CancelInvoke("Ping");
    };
    p->Invoke("Ping", 0, 1.0f / 60);
    Run(10);
    EXPECT_EQ(p->pings, 2);
}

TEST_F(RoutineTest, DelayedCallsWaitInGameTimeAndStopWithTheirObject) {
    // With game time frozen, 100 frames bring the call no nearer; once time runs again it takes
    // the full 6 frames of 0.1 s.
    engine->time().timeScale = 0;
    p->Invoke("Ping", 0.1f);
    Run(100);
    EXPECT_EQ(p->pings, 0);
    engine->time().timeScale = 1;
    Run(6);
    EXPECT_EQ(p->pings, 1);

    p->Invoke("Ping", 0.5f, 0.5f);
    // Kept only to name the owner. After the flush the component is gone, so the question below
    // goes to the routine system and not through `p`.
    const Component* gone = p;
    engine->Destroy(&p->gameObject());
    Run(1);
    EXPECT_FALSE(engine->routines().IsInvoking(gone, "Ping"));
    // Goes past the first call's time, 30 frames on, so a call left behind would reach the removed
    // component here.
    Run(60);
}

TEST_F(RoutineTest, DelayedCallsFindOperationsOfBaseTypes) {
    GameObject* o = engine->CreateObject("Big");
    Boss* boss = o->AddComponent<Boss>();
    boss->Invoke("Heal", 0);
    Run(1);
    // Heal is registered with Health, the base of Boss, and adds 5 to the starting 10.
    EXPECT_EQ(boss->hp, 15);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(RoutineTest, AnUnknownOperationLogsOneErrorAndCallsNothing) {
    p->Invoke("Explode", 0.5f);
    // The name is looked up when Invoke is called, so a call that cannot be made is never kept.
    EXPECT_FALSE(p->IsInvoking("Explode"));
    GameObject* o = engine->CreateObject("Loose");
    Unlisted* u = o->AddComponent<Unlisted>();
    u->Invoke("Ping", 0);  // a type nobody registered
    Run(60);
    auto errors = Errors();
    ASSERT_EQ(errors.size(), 2u) << JoinLines(errors);
    EXPECT_NE(errors[0].find("Explode"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("Ping"), std::string::npos) << errors[1];
}

// --- named messages -------------------------------------------------------------------------

TEST_F(RoutineTest, AMessageReachesEveryComponentOfferingTheOperation) {
    GameObject& o = p->gameObject();
    Health* h = o.AddComponent<Health>();
    Boss* b = o.AddComponent<Boss>();
    o.AddComponent<Unlisted>();
    struct Row {
        const char* op;
        // SendMessage returns how many components took the message. Ping reaches the Probe, the
        // Health and the Boss, while Unlisted is not registered and does not count.
        int receivers;
        int probePings, healthPings, hp, bossHp;
    };
    // Cumulative: each row sends one more message.
    const Row rows[] = {
        {"Ping", 3, 1, 1, 10, 10},
        {"Heal", 2, 1, 1, 15, 15},  // Boss offers Heal through Health
        {"Nothing", 0, 1, 1, 15, 15},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(o.SendMessage(r.op), r.receivers) << r.op;
        EXPECT_EQ(p->pings, r.probePings) << r.op;
        EXPECT_EQ(h->pings, r.healthPings) << r.op;
        EXPECT_EQ(h->hp, r.hp) << r.op;
        EXPECT_EQ(b->hp, r.bossHp) << r.op;
    }
    EXPECT_EQ(b->pings, 1);
    // A message that nobody offers is no error, unlike an Invoke of an unknown name.
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kelp::core_test
