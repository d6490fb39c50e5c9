// Creation, enable, start, disable and removal hooks, and activation through parents.
#include <gtest/gtest.h>

#include "tests/engine/core/core_test_support.h"

namespace kelp::core_test {
namespace {

using Hooks = std::vector<std::string>;

// Each test starts with the hooks scene loaded and the hooks of that load already in the journal.
// Expectations therefore either begin with Awake and OnEnable or follow a journal.Clear. With one
// fixed step per frame, a running probe writes FixedUpdate, Update and LateUpdate once each, which
// keeps the lists exact.
class HooksTest : public CoreTest {
  protected:
    void SetUp() override {
        // Comes first, as it creates the engine that the next lines use.
        CoreTest::SetUp();
        engine->time().frameLength = GameTime::kFixedStep;  // one fixed step in every frame
        Load("hooks");
    }
};

TEST_F(HooksTest, LoadingRunsCreationHooksOfActiveObjectsOnly) {
    struct Row {
        const char* object;
        Hooks hooks;
    };
    const Row rows[] = {
        {"Parent", {"Awake", "OnEnable"}},
        {"Child", {"Awake", "OnEnable"}},
        {"Sleeper", {}},          // starts inactive
        {"Deep", {}},             // active itself, under an inactive parent
        {"Switched", {"Awake"}},  // its component starts disabled
    };
    // No frame has run yet, so Start is missing from every row.
    for (const Row& r : rows) EXPECT_EQ(journal.Of(r.object), r.hooks) << r.object;
}

TEST_F(HooksTest, StartRunsOnceBeforeTheFirstUpdateOfEitherKind) {
    Run(3);
    EXPECT_EQ(
        journal.Of("Parent", true),
        (Hooks{"Awake", "OnEnable", "Start", "FixedUpdate", "Update", "LateUpdate", "FixedUpdate",
               "Update", "LateUpdate", "FixedUpdate", "Update", "LateUpdate"}));
    // A component that starts disabled gets Awake with its object, but neither OnEnable nor Start
    // until it is switched on.
    EXPECT_EQ(journal.Of("Switched", true), Hooks{"Awake"});
}

TEST_F(HooksTest, AnObjectStartingInactiveIsCreatedOnItsFirstActivation) {
    GameObject& sleeper = Any("Sleeper");
    Run(1);
    EXPECT_EQ(journal.Of("Sleeper", true), Hooks{});

    sleeper.SetActive(true);
    EXPECT_EQ(journal.Of("Sleeper"), (Hooks{"Awake", "OnEnable"}));  // at once
    Run(1);
    // Three switches with no frame between them: each runs its hook at once, and none is merged or
    // put off to the next frame.
    sleeper.SetActive(false);
    sleeper.SetActive(true);
    sleeper.SetActive(false);
    Run(1);  // no updates while off
    sleeper.SetActive(true);
    Run(1);
    // Awake and Start appear once, however often the object is switched.
    EXPECT_EQ(journal.Of("Sleeper"), (Hooks{"Awake", "OnEnable", "Start", "OnDisable", "OnEnable",
                                            "OnDisable", "OnEnable"}));
    // One update in the frame after the first activation and one in the last frame; the frame
    // between them ran with the object off.
    EXPECT_EQ(Get<Probe>("Sleeper").updates, 2);
}

TEST_F(HooksTest, SwitchingAParentSwitchesItsChildrenAsSeenThroughIt) {
    GameObject& parent = Any("Parent");
    GameObject& child = Any("Child");
    Run(1);
    journal.Clear();

    parent.SetActive(false);
    EXPECT_EQ(journal.Of("Child"), Hooks{"OnDisable"});
    EXPECT_TRUE(child.activeSelf());
    EXPECT_FALSE(child.activeInHierarchy());
    EXPECT_FALSE(Get<Probe>("Child").isActiveAndEnabled());
    EXPECT_EQ(Find("Child"), nullptr);
    Run(1);
    // Still the one from before the switch.
    EXPECT_EQ(Get<Probe>("Child").updates, 1);

    // Switching the child off under an inactive parent changes nothing it can see.
    child.SetActive(false);
    parent.SetActive(true);
    // The parent is back on, but the child's own switch is off, so it gets no OnEnable until the
    // next line.
    EXPECT_EQ(journal.Of("Child"), Hooks{"OnDisable"});
    child.SetActive(true);
    EXPECT_EQ(journal.Of("Child"), (Hooks{"OnDisable", "OnEnable"}));
    EXPECT_EQ(journal.Of("Parent"), (Hooks{"OnDisable", "OnEnable"}));
}

TEST_F(HooksTest, AChildFirstActiveThroughItsParentIsCreatedThen) {
    // Deep is itself switched on, so activating its parent is enough to create it.
    Any("Dormant").SetActive(true);
    EXPECT_EQ(journal.Of("Deep"), (Hooks{"Awake", "OnEnable"}));
    Run(1);
    EXPECT_EQ(journal.Of("Deep", true),
              (Hooks{"Awake", "OnEnable", "Start", "FixedUpdate", "Update", "LateUpdate"}));
}

TEST_F(HooksTest, ReparentingUnderAnInactiveParentSwitchesTheObjectOff) {
    GameObject& child = Any("Child");
    // The hooks follow from the new parent's state and run inside SetParent.
    child.SetParent(&Any("Dormant"));
    EXPECT_EQ(journal.Of("Child"), (Hooks{"Awake", "OnEnable", "OnDisable"}));
    child.SetParent(nullptr);
    // At the root only the child's own switch counts, so it is enabled again, without a second
    // Awake.
    EXPECT_EQ(journal.Of("Child"), (Hooks{"Awake", "OnEnable", "OnDisable", "OnEnable"}));
    EXPECT_EQ(journal.Of("Parent"), (Hooks{"Awake", "OnEnable"}));
}

TEST_F(HooksTest, EnablingAComponentStartsItBeforeItsFirstUpdate) {
    Probe& p = Get<Probe>("Switched");
    Run(2);
    EXPECT_EQ(p.updates, 0);
    p.SetEnabled(true);
    // OnEnable runs inside SetEnabled, while Start waits for the next frame.
    EXPECT_EQ(journal.Of("Switched"), (Hooks{"Awake", "OnEnable"}));
    Run(1);
    p.SetEnabled(false);
    Run(1);
    p.SetEnabled(false);  // already off: nothing
    p.SetEnabled(true);
    EXPECT_EQ(journal.Of("Switched", true),
              (Hooks{"Awake", "OnEnable", "Start", "FixedUpdate", "Update", "LateUpdate",
                     "OnDisable", "OnEnable"}));
}

TEST_F(HooksTest, EnablingAComponentOfAnInactiveObjectWaitsForTheObject) {
    Probe& p = Get<Probe>("Sleeper");
    p.SetEnabled(false);
    p.SetEnabled(true);
    p.SetEnabled(false);
    // While the object has never been active, switching its component records the state and runs
    // nothing, not even Awake.
    EXPECT_EQ(journal.Of("Sleeper"), Hooks{});
    Any("Sleeper").SetActive(true);
    // The first activation runs Awake even on a disabled component; OnEnable waits for the
    // component's own switch.
    EXPECT_EQ(journal.Of("Sleeper"), Hooks{"Awake"});
    p.SetEnabled(true);
    EXPECT_EQ(journal.Of("Sleeper"), (Hooks{"Awake", "OnEnable"}));
}

TEST_F(HooksTest, AComponentAddedDuringAFrameStartsInTheNextOne) {
    // The original probe has its Start here, before the journal is cleared, so the single Start
    // counted at the end belongs to the added one.
    Run(1);
    Probe* added = nullptr;
    Get<Probe>("Parent").react = [&](Probe& self, std::string_view hook) {
        // The check on `added` keeps this to one new component; otherwise each further Update
        // would add another. The new probe has no `react` of its own.
        if (hook == "Update" && !added) added = self.gameObject().AddComponent<Probe>();
    };
    journal.Clear();
    Run(1);
    ASSERT_NE(added, nullptr);
    // Awake and OnEnable run inside AddComponent, in the middle of Update. The single LateUpdate
    // is the original's, as the new probe is not in the loop yet.
    EXPECT_EQ(journal.Of("Parent", true),
              (Hooks{"FixedUpdate", "Update", "Awake", "OnEnable", "LateUpdate"}));
    EXPECT_EQ(added->updates, 0);
    Run(1);
    EXPECT_EQ(added->updates, 1);
    EXPECT_EQ(journal.Count("Parent:Start"), 1);  // the new component's
}

TEST_F(HooksTest, RemovalRunsDisableThenDestroyAtTheFlush) {
    Run(1);
    journal.Clear();
    // Only Parent is destroyed and Child goes with it. At the flush both get OnDisable before
    // either gets OnDestroy, the parent first each time.
    Get<Probe>("Parent").react = [&](Probe& self, std::string_view hook) {
        if (hook == "Update") engine->Destroy(&self.gameObject());
    };
    Run(1);
    // The object lived out its frame; both hooks of both objects ran at its end.
    EXPECT_EQ(journal.lines,
              (Hooks{"Parent:FixedUpdate", "Child:FixedUpdate", "Parent:Update", "Child:Update",
                     "Parent:LateUpdate", "Child:LateUpdate", "Parent:OnDisable", "Child:OnDisable",
                     "Parent:OnDestroy", "Child:OnDestroy"}));
    EXPECT_EQ(Find("Parent"), nullptr);
    EXPECT_EQ(Find("Child"), nullptr);
}

TEST_F(HooksTest, RemovingObjectsThatAreOffSkipsTheHooksThatDoNotApply) {
    Any("Parent").SetActive(false);  // was active: gets OnDestroy, but no second OnDisable
    journal.Clear();
    engine->Destroy(&Any("Parent"));
    engine->Destroy(&Any("Sleeper"));  // never active: no hooks at all
    Run(1);
    // OnDestroy goes to what had its Awake, so Child, which was off only through its parent, gets
    // it too.
    EXPECT_EQ(journal.lines, (Hooks{"Parent:OnDestroy", "Child:OnDestroy"}));
}

TEST_F(HooksTest, ClosingTheEngineRemovesEverythingWithItsHooks) {
    Run(1);
    journal.Clear();
    // Done here, while the journal is still set; the reset in TearDown then finds an empty pointer
    // and does nothing.
    engine.reset();
    for (const char* o : {"Parent", "Child"})
        EXPECT_EQ(journal.Of(o), (Hooks{"OnDisable", "OnDestroy"})) << o;
    // It was created but never enabled, so there is no OnDisable to run.
    EXPECT_EQ(journal.Of("Switched"), Hooks{"OnDestroy"});
    EXPECT_EQ(journal.Of("Sleeper"), Hooks{});
}

}  // namespace
}  // namespace kelp::core_test
