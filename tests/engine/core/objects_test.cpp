// Spawning from templates and from live objects, joining at the flush, removal, lookups and
// objects kept across scene loads.
#include <gtest/gtest.h>

#include "tests/engine/core/core_test_support.h"

namespace kelp::core_test {
namespace {

using Hooks = std::vector<std::string>;

// Compares with a small tolerance, since world positions come out of float sums and rotations.
// EXPECT, unlike ASSERT, lets a failure report all three axes.
void ExpectAt(Vec3 actual, Vec3 expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// Each test starts with the world scene loaded and the creation hooks of that load in the journal,
// so tests that compare whole lists clear it first.
class ObjectsTest : public CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        engine->time().frameLength = GameTime::kFixedStep;  // one fixed step in every frame
        Load("world");
    }
};

// --- spawning -------------------------------------------------------------------------------

TEST_F(ObjectsTest, SpawningATemplatePlacesACopyWithItsOwnReferencesAndHooksAtOnce) {
    TemplateRef crate = engine->templates().Get("crate");
    ASSERT_NE(crate, nullptr);
    journal.Clear();
    GameObject* a = engine->Spawn(crate, {5, 2, 0}, 90);
    // Without a rotation or parent argument.
    GameObject* b = engine->Spawn(crate, {-3, 0, 0});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both copies ran their hooks inside Spawn, each parent before its child, with no frame in
    // between.
    EXPECT_EQ(journal.lines, (Hooks{"Crate:Awake", "Crate:OnEnable", "Lid:Awake", "Lid:OnEnable",
                                    "Crate:Awake", "Crate:OnEnable", "Lid:Awake", "Lid:OnEnable"}));

    EXPECT_EQ(a->tag, "Loot");
    ExpectAt(a->transform().position(), {5, 2, 0}, "root");
    EXPECT_FLOAT_EQ(a->transform().rotation(), 90);
    GameObject* lid = a->FindChild("Lid");
    ASSERT_NE(lid, nullptr);
    // The lid ends one unit to the left of the crate at (5, 2, 0), its offset having turned with
    // the parent's 90 degrees.
    ExpectAt(lid->transform().position(), {4, 2, 0}, "child turned with its parent");

    // "Crate/Lid" in the template means each copy's own lid, filled before Awake.
    auto& fa = *a->GetComponent<Fields>();
    auto& fb = *b->GetComponent<Fields>();
    EXPECT_EQ(fa.target.get(), lid);
    EXPECT_EQ(fb.target.get(), b->FindChild("Lid"));
    // Fields::Awake records whether `target` was set at that moment, so this fails if references
    // are filled after the hooks.
    EXPECT_TRUE(fa.targetSetAtAwake);
    EXPECT_EQ(fa.count, 3);
    EXPECT_EQ(a->GetComponent<Probe>()->label, "crate");
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(ObjectsTest, SpawningUnderAParentTakesAWorldPlacement) {
    GameObject& parent = Any("Landmark");
    // Moved off the origin so that local and world positions differ.
    parent.transform().localPosition = {10, 0, 0};
    GameObject* c = engine->Spawn(engine->templates().Get("crate"), {12, 1, 0}, 0, &parent);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->parent(), &parent);
    // World (12, 1, 0) less the parent's (10, 0, 0).
    ExpectAt(c->transform().localPosition, {2, 1, 0}, "local");
    ExpectAt(c->transform().position(), {12, 1, 0}, "world");
}

TEST_F(ObjectsTest, ATemplateSpawnedUnderAnInactiveParentWaitsForItsFirstActivation) {
    journal.Clear();
    GameObject* c = engine->Spawn(engine->templates().Get("crate"), {}, 0, &Any("Sleeper"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(journal.Of("Crate"), Hooks{});
    // The crate's own switch is on, so activating its parent is enough.
    Any("Sleeper").SetActive(true);
    EXPECT_EQ(journal.Of("Crate"), (Hooks{"Awake", "OnEnable"}));
}

TEST_F(ObjectsTest, SpawningNoTemplateLogsAndReturnsNull) {
    EXPECT_EQ(engine->Spawn(TemplateRef{}, {0, 0, 0}), nullptr);
    // Exactly one error for the one failed call; the lines are printed if there are more.
    EXPECT_EQ(Errors().size(), 1u) << JoinLines(Errors());
}

TEST_F(ObjectsTest, CopyingALiveObjectRepointsReferencesInsideTheCopyOnly) {
    GameObject& turret = Any("Turret");
    GameObject& landmark = Any("Landmark");
    turret.GetComponent<Health>()->hp = 25;  // live values are copied, not the loaded ones
    // The original's probes start in this frame, before the journal is cleared, so the one
    // Barrel:Start counted below belongs to the copy.
    Run(1);
    journal.Clear();

    GameObject* copy = engine->Spawn(turret, {-5, 0, 0});
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, &turret);
    EXPECT_EQ(copy->name, "Turret");
    EXPECT_EQ(copy->tag, "Enemy");
    EXPECT_EQ(copy->layer, turret.layer);
    // Barrel and the inactive Hidden; Tip is a child of Barrel.
    ASSERT_EQ(copy->children().size(), 2u);
    GameObject* barrel = copy->FindChild("Barrel");
    GameObject* tip = copy->FindChild("Barrel/Tip");
    ASSERT_NE(barrel, nullptr);
    ASSERT_NE(tip, nullptr);
    EXPECT_NE(barrel, turret.FindChild("Barrel"));
    ExpectAt(copy->transform().position(), {-5, 0, 0}, "copy");
    ExpectAt(barrel->transform().position(), {-5, 1, 0}, "copied child");

    EXPECT_EQ(copy->GetComponent<Health>()->hp, 25);
    auto& f = *copy->GetComponent<Fields>();
    EXPECT_EQ(f.count, 4);
    // The references to an object, a component and an interface, and those in a list, are each
    // repointed to the counterpart within the copy.
    EXPECT_EQ(f.target.get(), barrel);
    EXPECT_EQ(f.probe.get(), barrel->GetComponent<Probe>());
    // The field holds the interface, so the copy's Health is compared as a Damageable.
    EXPECT_EQ(f.victim.get(), static_cast<Damageable*>(copy->GetComponent<Health>()));
    ASSERT_EQ(f.waypoints.size(), 3u);
    // A reference to the copied root itself leads to the new root.
    EXPECT_EQ(f.waypoints[0].get(), copy);
    EXPECT_EQ(f.waypoints[1].get(), &landmark);  // outside the copy: kept
    EXPECT_EQ(f.waypoints[2].get(), tip);
    // The same rule holds for components further down: Barrel keeps its reference to the outside
    // Landmark and gets its own new Probe.
    auto& bf = *barrel->GetComponent<Fields>();
    EXPECT_EQ(bf.target.get(), &landmark);
    EXPECT_EQ(bf.probe.get(), barrel->GetComponent<Probe>());

    // The original still points into itself.
    auto& of = *turret.GetComponent<Fields>();
    EXPECT_EQ(of.target.get(), turret.FindChild("Barrel"));
    EXPECT_EQ(of.waypoints[0].get(), &turret);

    // The copy is a new object: created at once, its inactive child left for later.
    EXPECT_EQ(journal.Of("Barrel"), (Hooks{"Awake", "OnEnable"}));
    EXPECT_EQ(journal.Of("Hidden"), Hooks{});
    // FindChild also returns inactive children, which engine->Find skips.
    EXPECT_FALSE(copy->FindChild("Hidden")->activeSelf());
    Run(2);  // made between frames, it joins at the next flush
    // The first of the two frames brings the copy in at its flush and the second runs Start.
    EXPECT_EQ(journal.Count("Barrel:Start"), 1);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(ObjectsTest, CopyingSkipsComponentsOfUnregisteredTypesWithAnError) {
    GameObject& landmark = Any("Landmark");
    // Adding a component needs no registration, but copying one does, as this test shows.
    landmark.AddComponent<Unlisted>();
    GameObject* copy = engine->Spawn(landmark, {});
    ASSERT_NE(copy, nullptr);
    // The rest of the object is still copied; only the unregistered component is left out.
    EXPECT_NE(copy->GetComponent<Probe>(), nullptr);
    EXPECT_EQ(copy->GetComponent<Unlisted>(), nullptr);
    EXPECT_EQ(Errors().size(), 1u) << JoinLines(Errors());
}

TEST_F(ObjectsTest, ACopyOfAnInactiveObjectIsInactiveAndNotYetCreated) {
    journal.Clear();
    GameObject* copy = engine->Spawn(Any("Sleeper"), {});
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->activeSelf());
    EXPECT_EQ(journal.lines, Hooks{});
    copy->SetActive(true);
    // Original and copy share a name, but the original is still off, so these lines are the
    // copy's.
    EXPECT_EQ(journal.Of("Sleeper"), (Hooks{"Awake", "OnEnable"}));
}

TEST_F(ObjectsTest, ObjectsCreatedDuringAFrameJoinTheLoopAtItsFlush) {
    // The loaded probes get their Start out of the way before the frame under test.
    Run(1);
    GameObject* spawned = nullptr;
    GameObject* made = nullptr;
    Get<Probe>("Landmark").react = [&](Probe&, std::string_view hook) {
        // Acts in the first Update only; without the check on `spawned`, the second frame below
        // would make more objects under the same names.
        if (hook != "Update" || spawned) return;
        spawned = engine->Spawn(engine->templates().Get("crate"), {});
        made = engine->CreateObject("Made");
        made->AddComponent<Probe>();
        EXPECT_EQ(Find("Crate"), spawned);  // findable at once
    };
    journal.Clear();
    Run(1);
    ASSERT_NE(spawned, nullptr);
    // The frame's LateUpdate was still to come when the objects were made, yet it is not called on
    // them.
    EXPECT_EQ(journal.Of("Crate", true), (Hooks{"Awake", "OnEnable"}));
    EXPECT_EQ(journal.Of("Made", true), (Hooks{"Awake", "OnEnable"}));
    Run(1);
    for (const char* o : {"Crate", "Made"})
        EXPECT_EQ(journal.Of(o, true),
                  (Hooks{"Awake", "OnEnable", "Start", "FixedUpdate", "Update", "LateUpdate"}))
            << o;
}

// --- removal --------------------------------------------------------------------------------

TEST_F(ObjectsTest, RemovalWaitsForTheFlushThenReferencesReadNull) {
    GameObject& turret = Any("Turret");
    // One reference each to the root, a child, a child's component and an interface, taken while
    // the objects are there; all four must go null together.
    Ref<GameObject> root(&turret);
    Ref<GameObject> child(turret.FindChild("Barrel"));
    Ref<Probe> childProbe(turret.FindChild("Barrel")->GetComponent<Probe>());
    Ref<Damageable> asInterface(turret.GetComponent<Health>());
    Ref<GameObject> bystander(&Any("Landmark"));

    engine->Destroy(&turret);
    EXPECT_EQ(Find("Turret"), nullptr);  // lookups skip it at once
    EXPECT_EQ(Find("Barrel"), nullptr);
    // `turret` is a plain C++ reference and stays valid only until the flush. After the Run below,
    // only the Refs may be asked.
    EXPECT_TRUE(turret.markedForRemoval());
    // Marking alone does not clear references; code that runs later in the same frame can still
    // follow them.
    EXPECT_TRUE(root && child && childProbe && asInterface);
    Run(1);
    EXPECT_FALSE(root);
    EXPECT_FALSE(child);
    EXPECT_FALSE(childProbe);
    EXPECT_FALSE(asInterface);
    EXPECT_EQ(root.get(), nullptr);
    // An object outside the removed tree keeps its references.
    EXPECT_TRUE(bystander);
}

TEST_F(ObjectsTest, RemovingAChildLeavesItsParent) {
    GameObject& turret = Any("Turret");
    engine->Destroy(turret.FindChild("Barrel"));
    Run(1);
    // Of the two children, Hidden remains.
    EXPECT_EQ(turret.children().size(), 1u);
    EXPECT_EQ(turret.FindChild("Barrel"), nullptr);
    // Tip was below Barrel and went with it.
    EXPECT_EQ(turret.FindChild("Tip"), nullptr);
    EXPECT_NE(Find("Turret"), nullptr);
}

TEST_F(ObjectsTest, RemovingTwiceRunsTheHooksOnce) {
    GameObject& landmark = Any("Landmark");
    engine->Destroy(&landmark);
    engine->Destroy(&landmark);
    // A delayed request on an object that is already marked: 0.5 s is 25 frames of 0.02 s, so it
    // falls due long after the object is gone. The 40 frames below run past that moment.
    engine->Destroy(&landmark, 0.5f);
    Run(40);
    EXPECT_EQ(journal.Count("Landmark:OnDestroy"), 1);
    engine->Destroy(nullptr);  // nothing to do
    Run(1);
}

TEST_F(ObjectsTest, RemovalHooksMayRemoveMoreObjectsInTheSameFlush) {
    Get<Probe>("Landmark").react = [&](Probe&, std::string_view hook) {
        // Called while the flush is already running. Boss has to go in that same flush, since only
        // one frame is run before the check.
        if (hook == "OnDestroy") engine->Destroy(&Any("Boss"));
    };
    Ref<GameObject> boss(&Any("Boss"));
    engine->Destroy(&Any("Landmark"));
    Run(1);
    EXPECT_FALSE(boss);
}

// One row of the removal table. framesStillThere is the delay counted in frames, less one: 0.25 s
// at 1/60 s a frame is 15 frames, so 14, and 1 s at double speed is 30 frames, so 29. In the
// paused row the delay never runs out.
struct DelayCase {
    const char* what;
    float delay;
    float timeScale;
    int framesStillThere;  // the object is there after this many frames, gone after one more
};

// Lets googletest show a failing row by its name.
void PrintTo(const DelayCase& c, std::ostream* os) {
    *os << c.what;
}

class DelayedRemoval : public ObjectsTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(DelayedRemoval, CountsGameTime) {
    const DelayCase& c = GetParam();
    // Replaces the fixture's 0.02 s frame, as the table counts frames of 1/60 s.
    engine->time().frameLength = 1.0f / 60;
    engine->time().timeScale = c.timeScale;
    Ref<GameObject> target(&Any("Landmark"));
    engine->Destroy(target.get(), c.delay);
    Run(c.framesStillThere);
    EXPECT_TRUE(target) << "gone too early";
    Run(1);
    // After one more frame the object is gone, except in the paused row, where no game time has
    // passed.
    EXPECT_EQ(static_cast<bool>(target), c.timeScale == 0) << "removal time";
}

// The row's name becomes part of the test's name.
INSTANTIATE_TEST_SUITE_P(Removal, DelayedRemoval,
                         ::testing::Values(DelayCase{"one_second", 1.0f, 1, 59},
                                           DelayCase{"quarter_second", 0.25f, 1, 14},
                                           DelayCase{"double_speed", 1.0f, 2, 29},
                                           DelayCase{"paused", 1.0f, 0, 600}),
                         [](const auto& info) { return std::string(info.param.what); });

// --- lookups --------------------------------------------------------------------------------

TEST_F(ObjectsTest, FindByNameAndTagSkipsInactiveAndRemovedObjects) {
    // No frame follows, so Boss still exists and is only marked; the lookups must skip it already.
    engine->Destroy(&Any("Boss"));
    struct Row {
        const char* what;
        GameObject* found;
        const char* expected;  // null: nothing found
    };
    // The lookups run while the table is built, before "Rock" is created. FindChild takes either a
    // bare name at any depth, as with Tip under Barrel, or a path whose steps must follow the
    // hierarchy.
    const Row rows[] = {
        {"root by name", engine->Find("Turret"), "Turret"},
        {"child by name", engine->Find("Tip"), "Tip"},
        {"inactive", engine->Find("Sleeper"), nullptr},
        {"inactive child", engine->Find("Hidden"), nullptr},
        {"marked for removal", engine->Find("Boss"), nullptr},
        {"no such name", engine->Find("Nobody"), nullptr},
        {"by tag, inactive and removed skipped", engine->FindWithTag("Enemy"), "Turret"},
        {"no such tag", engine->FindWithTag("Friend"), nullptr},
        {"child by name", Any("Turret").FindChild("Tip"), "Tip"},
        {"child by path", Any("Turret").FindChild("Barrel/Tip"), "Tip"},
        {"path in the wrong order", Any("Turret").FindChild("Tip/Barrel"), nullptr},
        {"not a descendant", Any("Barrel").FindChild("Landmark"), nullptr},
    };
    for (const Row& r : rows) {
        if (!r.expected) {
            EXPECT_EQ(r.found, nullptr) << r.what;
        } else {
            // ASSERT stops the test here, as the next line reads through the pointer.
            ASSERT_NE(r.found, nullptr) << r.what;
            EXPECT_EQ(r.found->name, r.expected) << r.what;
        }
    }
    GameObject* another = engine->CreateObject("Rock");
    another->tag = "Scenery";
    auto scenery = engine->FindAllWithTag("Scenery");
    ASSERT_EQ(scenery.size(), 2u);
    // The results come in creation order, the loaded object before the new one.
    EXPECT_EQ(scenery[0]->name, "Landmark");
    EXPECT_EQ(scenery[1], another);
}

TEST_F(ObjectsTest, FindByTypeTakesSubtypesAndInterfacesOnActiveObjects) {
    // Boss is a Health too, but Turret's comes first.
    EXPECT_EQ(engine->FindObjectOfType<Health>(), Any("Turret").GetComponent<Health>());
    EXPECT_EQ(engine->FindObjectOfType<Boss>(), Any("Boss").GetComponent<Boss>());
    EXPECT_EQ(engine->FindObjectOfType<Unlisted>(), nullptr);

    // Landmark and Barrel; Hidden and Sleeper are off.
    auto probes = engine->FindObjectsOfType<Probe>();
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_EQ(&probes[0]->gameObject(), &Any("Landmark"));
    EXPECT_EQ(&probes[1]->gameObject(), &Any("Barrel"));

    auto damageable = engine->FindObjectsOfType<Damageable>();
    // The interface is not a Component type, yet the lookup finds it on both: Health implements it
    // and Boss inherits it.
    ASSERT_EQ(damageable.size(), 2u);
    EXPECT_EQ(damageable[0], static_cast<Damageable*>(Any("Turret").GetComponent<Health>()));
    EXPECT_EQ(damageable[1], static_cast<Damageable*>(Any("Boss").GetComponent<Boss>()));
    engine->Destroy(&Any("Turret"));
    // Turret is only marked, with no frame run, and is left out already.
    EXPECT_EQ(engine->FindObjectsOfType<Damageable>().size(), 1u);
    // With Turret out, the first Health is the Boss, found through its base type.
    EXPECT_EQ(engine->FindObjectOfType<Health>(), Any("Boss").GetComponent<Boss>());
}

// --- persistent objects ---------------------------------------------------------------------

class PersistentTest : public CoreTest {
  protected:
    // Counts the objects of a name, inactive ones included, so that a duplicate shows even when it
    // is switched off. The comparison adds 0 or 1.
    static int Named(Engine& e, std::string_view name) {
        int n = 0;
        for (GameObject* o : e.AllObjects()) n += o->name == name;
        return n;
    }
};

TEST_F(PersistentTest, KeptObjectsSurviveLoadsAndAreNotMadeTwice) {
    Load("keep-a");
    // Start runs here, before the journal is cleared, so anything noted later for a kept object
    // comes from loading.
    Run(1);
    Ref<GameObject> keeper(&Any("Keeper"));
    Ref<GameObject> keepsake(&Any("Keepsake"));
    Ref<GameObject> manager(&Any("Manager"));
    Ref<GameObject> local(&Any("Local"));
    EXPECT_TRUE(keeper->persistent());
    journal.Clear();

    Load("keep-b");
    EXPECT_EQ(engine->currentScene().name, "keep-b");
    // The load removes Local within the call, with no frame needed for the flush.
    EXPECT_FALSE(local);
    EXPECT_EQ(journal.Of("Local"), (Hooks{"OnDisable", "OnDestroy"}));
    EXPECT_NE(Find("Other"), nullptr);
    struct Row {
        const char* name;
        Ref<GameObject>* kept;
    };
    // Each row points at the Ref taken before the load, so it checks that the very same object
    // survived and not a new one under its name.
    for (const Row& r :
         {Row{"Keeper", &keeper}, Row{"Keepsake", &keepsake}, Row{"Manager", &manager}}) {
        EXPECT_TRUE(*r.kept) << r.name;
        EXPECT_EQ(Named(*engine, r.name), 1) << r.name;
        EXPECT_EQ(journal.Of(r.name), Hooks{}) << r.name << ": nothing ran again";
    }
    // The value from the first load is still there; the kept object was not filled again.
    EXPECT_EQ(keeper->GetComponent<Probe>()->label, "first");

    // This scene made the kept objects in the first place, so a second load could double them,
    // while Local has to be made anew.
    Load("keep-a");  // and back: still one of each
    for (const char* name : {"Keeper", "Keepsake", "Manager", "Local"})
        EXPECT_EQ(Named(*engine, name), 1) << name;
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(PersistentTest, ATemplateMarkedPersistentKeepsItsCopiesPersistent) {
    Load("keep-a");
    Ref<GameObject> radio(&Any("Radio"));
    EXPECT_TRUE(radio->persistent());
    Load("keep-b");
    EXPECT_TRUE(radio);
    EXPECT_EQ(Named(*engine, "Radio"), 1);
}

TEST_F(PersistentTest, MarkingAChildPersistentTakesItOutOfItsParent) {
    Load("keep-a");
    GameObject& local = Any("Local");
    local.transform().localPosition = {3, 4, 0};
    // Created below Local, so it would be removed with Local if it stayed there.
    GameObject* carried = engine->CreateObject("Carried", &local);
    carried->transform().localPosition = {1, 0, 0};
    engine->MarkPersistent(carried);
    EXPECT_EQ(carried->parent(), nullptr);
    EXPECT_TRUE(local.children().empty());
    // Local's (3, 4, 0) plus the child's (1, 0, 0); without its parent, the object takes that sum
    // as its own position.
    ExpectAt(carried->transform().position(), {4, 4, 0}, "world placement kept");
    Ref<GameObject> kept(carried);
    Load("keep-b");
    EXPECT_TRUE(kept);
    // Its former parent was not kept, so persistence does not spread upwards.
    EXPECT_EQ(Find("Local"), nullptr);
}

}  // namespace
}  // namespace kelp::core_test
