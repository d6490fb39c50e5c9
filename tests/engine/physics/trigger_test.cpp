// Trigger callbacks: enter, stay on every step, exit, whatever kinds the bodies are.
#include <algorithm>
#include <functional>
#include <memory>

#include "tests/engine/physics/physics_test_support.h"

namespace kelp::test {
namespace {

using Events = std::vector<std::string>;

// Writes one line for each callback in the form "label event other", so a Zone touched by a
// Visitor records "Zone enter Visitor". The first word is the label given to this component and
// the last is the name of the object that owns the other collider, which lets two logs on one
// object be told apart.
struct TriggerLog : Component {
    // Shared: exits still arrive while the engine removes everything at the end of a test.
    std::shared_ptr<Events> events;
    std::string label;
    // Optional hook, empty unless a test sets it. It runs after the enter line is recorded, so
    // whatever it causes, such as an exit, lands later in the list.
    std::function<void(Collider&)> onEnter;
    void OnTriggerEnter(Collider& o) override {
        events->push_back(label + " enter " + o.gameObject().name);
        if (onEnter) onEnter(o);
    }
    void OnTriggerStay(Collider& o) override {
        events->push_back(label + " stay " + o.gameObject().name);
    }
    void OnTriggerExit(Collider& o) override {
        events->push_back(label + " exit " + o.gameObject().name);
    }
};

// Static means no Rigidbody2D at all; the other two get one and differ only in isKinematic.
enum class Kind { Static, Kinematic, Dynamic };

// Which side of a pair hears first follows the order the colliders joined in.
Events Sorted(Events e) {
    std::sort(e.begin(), e.end());
    return e;
}

class TriggerTest : public PhysicsFixture {
  protected:
    // Builds a box with its collider, body and log in one go. The object's name doubles as the
    // log's label.
    GameObject* Make(const std::string& name, Vec2 pos, Vec2 size, Kind kind, bool trigger) {
        GameObject* o = Box(name, pos, size);
        o->GetComponent<BoxCollider2D>()->isTrigger = trigger;
        if (kind != Kind::Static) {
            auto* rb = o->AddComponent<Rigidbody2D>();
            rb->isKinematic = kind == Kind::Kinematic;
            // Without gravity a dynamic body stays where the test puts it, so the same positions
            // serve every kind.
            rb->gravityScale = 0;
        }
        Log(o, name);
        return o;
    }
    // May be called again for an object that already has a log, which then has two listeners with
    // different labels.
    TriggerLog* Log(GameObject* o, const std::string& label) {
        auto* l = o->AddComponent<TriggerLog>();
        l->events = shared;
        l->label = label;
        return l;
    }
    // Returns a copy of what one engine frame delivered and nothing older. Calls that deliver
    // events outside a frame, such as SetEnabled, need a manual clear and a direct look at events
    // instead.
    Events Step() {
        events.clear();
        engine.Frame();
        return events;
    }
    // Must stay declared before events, which is bound to the vector it points to. Each log holds
    // a share as well, so the vector outlives this fixture's members, which are destroyed before
    // those of the base class.
    std::shared_ptr<Events> shared = std::make_shared<Events>();
    Events& events = *shared;
};

struct KindCase {
    const char* name;
    Kind zone, visitor;
    bool zoneTrigger, visitorTrigger;
};

TEST_F(TriggerTest, EnterStayExitForEveryKindOfPair) {
    const KindCase cases[] = {
        {"static trigger, static collider moved by its transform", Kind::Static, Kind::Static, true,
         false},
        {"static trigger, kinematic body", Kind::Static, Kind::Kinematic, true, false},
        {"kinematic trigger, static collider", Kind::Kinematic, Kind::Static, true, false},
        {"kinematic trigger, kinematic body", Kind::Kinematic, Kind::Kinematic, true, false},
        {"static trigger, dynamic body", Kind::Static, Kind::Dynamic, true, false},
        {"the visitor is the trigger", Kind::Static, Kind::Static, false, true},
        {"two triggers", Kind::Static, Kind::Kinematic, true, true},
    };
    // The zone covers x from -1 to 1 and the visitor is 1 wide. At 5 they are far apart, at 1.2
    // its left edge is at 0.7 and inside, at 1.51 the edge is at 1.01 and outside.
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* zone = Make("Zone", {0, 0}, {2, 2}, c.zone, c.zoneTrigger);
        GameObject* visitor = Make("Visitor", {5, 0}, {1, 1}, c.visitor, c.visitorTrigger);
        EXPECT_EQ(Step(), Events{});
        EXPECT_EQ(Step(), Events{});
        visitor->transform().localPosition = {1.2f, 0, 0};  // 0.3 into the zone
        // The order is exact here because the zone is made first. The step of the enter brings no
        // stay; stays begin on the next one.
        EXPECT_EQ(Step(), (Events{"Zone enter Visitor", "Visitor enter Zone"}));
        EXPECT_EQ(Step(), (Events{"Zone stay Visitor", "Visitor stay Zone"}));
        EXPECT_EQ(Step(), (Events{"Zone stay Visitor", "Visitor stay Zone"}));
        visitor->transform().localPosition = {1.51f, 0, 0};  // 0.01 clear of it
        EXPECT_EQ(Step(), (Events{"Zone exit Visitor", "Visitor exit Zone"}));
        EXPECT_EQ(Step(), Events{});
        // Destroy only takes effect during a frame, so one more is run before the next case makes
        // objects with the same names.
        engine.Destroy(zone);
        engine.Destroy(visitor);
        engine.Frame();
    }
}

TEST_F(TriggerTest, ABodyMovingByItsVelocityEntersAndLeaves) {
    Make("Zone", {0, 0}, {2, 2}, Kind::Static, true);
    GameObject* v = Make("Visitor", {-3, 0}, {1, 1}, Kind::Kinematic, false);
    v->GetComponent<Rigidbody2D>()->velocity = {10, 0};  // 0.2 per step
    int enters = 0, stays = 0, exits = 0;
    // 40 steps of 0.2 carry the visitor from -3 to 5, well past 1.5 where it leaves the zone. Its
    // centres inside run from -1.4 to 1.4, 15 steps: one enter and 14 stays.
    for (int i = 0; i < 40; ++i)
        for (const std::string& e : Step()) {
            if (e == "Zone enter Visitor") ++enters;
            if (e == "Zone stay Visitor") ++stays;
            if (e == "Zone exit Visitor") ++exits;
        }
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(exits, 1);
    // Overlapping from x = -1.5 to 1.5: 3 units at 0.2 a step, enter step excluded.
    EXPECT_NEAR(stays, 14, 1);
}

TEST_F(TriggerTest, SwitchingOffGivesExitsAtOnceAndNothingAfter) {
    GameObject* zone = Make("Zone", {0, 0}, {2, 2}, Kind::Static, true);
    GameObject* visitor = Make("Visitor", {0.5f, 0}, {1, 1}, Kind::Static, false);
    EXPECT_EQ(Step(), (Events{"Zone enter Visitor", "Visitor enter Zone"}));

    // Cleared by hand so that the check below sees only what SetEnabled delivers itself, before
    // another frame runs.
    events.clear();
    visitor->GetComponent<BoxCollider2D>()->SetEnabled(false);
    EXPECT_EQ(events, (Events{"Zone exit Visitor", "Visitor exit Zone"}));
    EXPECT_EQ(Step(), Events{});
    visitor->GetComponent<BoxCollider2D>()->SetEnabled(true);
    EXPECT_EQ(Sorted(Step()), Sorted({"Zone enter Visitor", "Visitor enter Zone"}));

    events.clear();
    zone->SetActive(false);
    // The zone's own log still hears the exit although its object is the one being switched off.
    EXPECT_EQ(events, (Events{"Zone exit Visitor", "Visitor exit Zone"}));
    EXPECT_EQ(Step(), Events{});
    EXPECT_EQ(Step(), Events{});
    zone->SetActive(true);
    // Coming back counts as a new pair, with enter and not stay. The zone now joins after the
    // visitor, so the order of the two lines is left open.
    EXPECT_EQ(Sorted(Step()), Sorted({"Zone enter Visitor", "Visitor enter Zone"}));

    // Removal goes through the same exit, while both objects can still be read.
    events.clear();
    // The frame still runs its physics with the visitor in place, then removes it: two stays
    // first, then two exits. Sorting each half separately keeps that order under test.
    engine.Destroy(visitor);
    engine.Frame();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(Sorted({events[0], events[1]}), Sorted({"Zone stay Visitor", "Visitor stay Zone"}));
    EXPECT_EQ(Sorted({events[2], events[3]}), Sorted({"Zone exit Visitor", "Visitor exit Zone"}));
    EXPECT_EQ(Step(), Events{});
}

TEST_F(TriggerTest, EveryComponentOfBothObjectsHearsTheOtherCollider) {
    GameObject* zone = Make("Zone", {0, 0}, {2, 2}, Kind::Static, true);
    Log(zone, "Zone's second");
    // Built without Make, which would add a box; here the circle is the only collider, so each
    // listener hears exactly one enter.
    GameObject* visitor = Object("Visitor", {0, 0});
    visitor->AddComponent<CircleCollider2D>()->radius = 0.25f;
    Log(visitor, "Visitor");
    EXPECT_EQ(Step(),
              (Events{"Zone enter Visitor", "Zone's second enter Visitor", "Visitor enter Zone"}));
}

TEST_F(TriggerTest, ACallbackSwitchingTheOtherOffEndsThePairOnce) {
    GameObject* zone = Make("Zone", {0, 0}, {2, 2}, Kind::Static, true);
    Make("Coin", {0.5f, 0}, {0.5f, 0.5f}, Kind::Static, true);
    // Runs in the middle of delivering the pair's enter: the zone has heard it and the coin has
    // not yet.
    zone->GetComponent<TriggerLog>()->onEnter = [](Collider& o) {
        o.gameObject().SetActive(false);
    };
    // The coin went before it heard its enter, so it hears no exit either.
    EXPECT_EQ(Step(), (Events{"Zone enter Coin", "Zone exit Coin"}));
    EXPECT_EQ(Step(), Events{});
}

TEST_F(TriggerTest, CollidersOfOneObjectDoNotTriggerEachOther) {
    GameObject* o = Make("Player", {0, 0}, {1, 2}, Kind::Static, false);
    // A static trigger and a static collider do report each other when they belong to two objects,
    // so sharing an object is what keeps this pair silent.
    o->AddComponent<CircleCollider2D>()->isTrigger = true;
    EXPECT_EQ(Step(), Events{});
}

}  // namespace
}  // namespace kelp::test
