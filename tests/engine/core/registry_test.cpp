// Fields and operations by name: reading every kind of field from data, the errors that bad
// data gets, object descriptions, and templates laid under instances.
#include <gtest/gtest.h>

#include "engine/core/object_builder.h"
#include "engine/core/scene_file.h"
#include "tests/engine/core/core_test_support.h"

namespace kelp::core_test {
namespace {

using nlohmann::json;

// Compares against a freshly built Fields, so the default values are written down in that type and
// not a second time here. Lists and references are checked for being empty or null. The label goes
// into each message because the helper is shared and a bare failure would not say which case it
// came from.
void ExpectDefaults(const Fields& f, const std::string& what) {
    const Fields d;
    EXPECT_EQ(f.count, d.count) << what;
    EXPECT_EQ(f.small, d.small) << what;
    EXPECT_EQ(f.speed, d.speed) << what;
    EXPECT_EQ(f.flag, d.flag) << what;
    EXPECT_EQ(f.text, d.text) << what;
    EXPECT_EQ(f.size, d.size) << what;
    EXPECT_EQ(f.offset, d.offset) << what;
    EXPECT_EQ(f.tint, d.tint) << what;
    EXPECT_EQ(f.mood, d.mood) << what;
    EXPECT_EQ(f.steps, d.steps) << what;
    EXPECT_TRUE(f.waypoints.empty()) << what;
    EXPECT_FALSE(f.target) << what;
    EXPECT_FALSE(f.probe) << what;
    EXPECT_FALSE(f.victim) << what;
    EXPECT_EQ(f.prefab, nullptr) << what;
    EXPECT_EQ(f.sprite, nullptr) << what;
}

// Fixture for the tests that need a live engine. Fields hold references to objects, components and
// interfaces, so there has to be a loaded scene in which names such as Landmark, Turret/Barrel/Tip
// and Boss can be found.
class RegistryTest : public CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        Load("world");  // objects for references to point at
        // Tests below demand exactly one error or none at all, so anything logged while the world
        // loads must not be counted against them.
        log::ClearCaptured();
    }
    /// A new object with one Fields component read from `fields`.
    Fields* Build(const json& fields) {
        // Spawning a whole object, instead of reading the fields directly, runs the same path as
        // real data. It also puts the name Subject in reach of the error messages, which
        // BadFieldValue looks for.
        GameObject* o = engine->SpawnDescription(
            json{{"name", "Subject"},
                 {"components", json::array({json{{"type", "Fields"}, {"fields", fields}}})}},
            "test");
        // Null covers both a failed spawn and a missing component, so test the result before
        // following it.
        return o ? o->GetComponent<Fields>() : nullptr;
    }
};

// --- values that read -----------------------------------------------------------------------

struct GoodField {
    const char* what;
    const char* fields;  // JSON
    // The fixture is passed in so that rows about references can look up the expected world object
    // with Any. Rows about plain values ignore it.
    std::function<bool(RegistryTest&, const Fields&)> check;
};

// Each row spawns one more Subject into the same world. The error log is checked once after the
// loop, so a row that yields the right value but also logs a complaint still fails the test.
TEST_F(RegistryTest, EveryKindOfFieldReadsFromData) {
    const GoodField rows[] = {
        {"int", R"({"count": 7})", [](auto&, const Fields& f) { return f.count == 7; }},
        {"negative int", R"({"count": -4})", [](auto&, const Fields& f) { return f.count == -4; }},
        {"int written as a whole float", R"({"count": 3.0})",
         [](auto&, const Fields& f) { return f.count == 3; }},
        {"small int at its top", R"({"small": 255})",
         [](auto&, const Fields& f) { return f.small == 255; }},
        {"float", R"({"speed": 0.25})", [](auto&, const Fields& f) { return f.speed == 0.25f; }},
        {"float written as an int", R"({"speed": 4})",
         [](auto&, const Fields& f) { return f.speed == 4.0f; }},
        {"bool", R"({"flag": true})", [](auto&, const Fields& f) { return f.flag; }},
        {"text", R"({"text": "hello"})", [](auto&, const Fields& f) { return f.text == "hello"; }},
        {"vec2 list", R"({"size": [3, 4]})",
         [](auto&, const Fields& f) {
             return f.size == Vec2{3, 4};
         }},
        {"vec2 object", R"({"size": {"x": 3, "y": 4.5}})",
         [](auto&, const Fields& f) {
             return f.size == Vec2{3, 4.5f};
         }},
        {"vec3 of two", R"({"offset": [1, 2]})",
         [](auto&, const Fields& f) {
             // Two numbers are enough for a Vec3; z stays 0.
             return f.offset == Vec3{1, 2, 0};
         }},
        {"vec3 of three", R"({"offset": [1, 2, 3]})",
         [](auto&, const Fields& f) {
             return f.offset == Vec3{1, 2, 3};
         }},
        {"vec3 object", R"({"offset": {"x": 1, "y": 2}})",
         [](auto&, const Fields& f) {
             // The object form may leave out z as well, but not y: the bad-value table expects a
             // missing "y" error for {"x": 1}.
             return f.offset == Vec3{1, 2, 0};
         }},
        {"color of three", R"({"tint": [0.25, 0.5, 0.75]})",
         [](auto&, const Fields& f) {
             // With three numbers alpha becomes 1, not 0. A tint written without alpha is
             // therefore opaque.
             return f.tint == Color{0.25f, 0.5f, 0.75f, 1};
         }},
        {"color of four", R"({"tint": [0, 0, 0, 0.5]})",
         [](auto&, const Fields& f) {
             return f.tint == Color{0, 0, 0, 0.5f};
         }},
        {"color object", R"({"tint": {"r": 1, "g": 0, "b": 0}})",
         [](auto&, const Fields& f) {
             // The missing "a" key gives alpha 1, the same rule as for a list of three.
             return f.tint == Color{1, 0, 0, 1};
         }},
        {"enum by name", R"({"mood": "Angry"})",
         [](auto&, const Fields& f) { return f.mood == Mood::Angry; }},
        {"enum by number", R"({"mood": 2})",
         [](auto&, const Fields& f) { return f.mood == Mood::Sleepy; }},
        {"list", R"({"steps": [4, 5]})",
         [](auto&, const Fields& f) {
             return f.steps == std::vector<int>{4, 5};
         }},
        {"empty list", R"({"steps": []})", [](auto&, const Fields& f) { return f.steps.empty(); }},
        {"object by name", R"({"target": "Landmark"})",
         [](RegistryTest& t, const Fields& f) { return f.target == &t.Any("Landmark"); }},
        {"object by path", R"({"target": "Turret/Barrel/Tip"})",
         [](RegistryTest& t, const Fields& f) { return f.target == &t.Any("Tip"); }},
        {"object as a ref object", R"({"target": {"ref": "Turret/Barrel"}})",
         [](RegistryTest& t, const Fields& f) { return f.target == &t.Any("Barrel"); }},
        {"no object", R"({"target": null})", [](auto&, const Fields& f) { return !f.target; }},
        {"component on a named object", R"({"probe": "Turret/Barrel"})",
         [](RegistryTest& t, const Fields& f) {
             // The data names an object, and the field receives the Probe found on that object.
             // The same text in a GameObject field would give the object itself.
             return f.probe == t.Any("Barrel").GetComponent<Probe>();
         }},
        {"interface on a named object", R"({"victim": "Boss"})",
         [](RegistryTest& t, const Fields& f) {
             // The cast matters because the Damageable part of a Boss may sit at a different
             // address from the Boss. The field has to hold the converted pointer, not the raw
             // component address.
             return f.victim == static_cast<Damageable*>(t.Any("Boss").GetComponent<Boss>());
         }},
        {"list of objects", R"({"waypoints": ["Landmark", "Turret", null]})",
         [](RegistryTest& t, const Fields& f) {
             // A null entry keeps its place: three entries give a list of three whose last
             // reference is empty, not a list of two. Indexes in the data and in the field
             // therefore agree.
             return f.waypoints.size() == 3 && f.waypoints[0] == &t.Any("Landmark") &&
                    f.waypoints[1] == &t.Any("Turret") && !f.waypoints[2];
         }},
        {"template", R"({"prefab": "crate"})",
         [](auto&, const Fields& f) { return f.prefab && f.prefab->name == "crate"; }},
        {"asset", R"({"sprite": "hero"})",
         [](auto&, const Fields& f) { return f.sprite && f.sprite->name == "hero"; }},
    };
    for (const GoodField& r : rows) {
        Fields* f = Build(json::parse(r.fields));
        // Stops the test here, since the check on the next line dereferences the component.
        ASSERT_NE(f, nullptr) << r.what;
        EXPECT_TRUE(r.check(*this, *f)) << r.what;
    }
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// The parent's fields name a child that comes later in the same description. Resolving names while
// each component is read would fail, so resolution has to wait until the whole tree exists.
TEST_F(RegistryTest, ReferencesMayPointForwardWithinOneBatch) {
    GameObject* o = engine->SpawnDescription(json::parse(R"({
        "name": "Holder",
        "components": [{"type": "Fields", "fields": {"target": "Holder/Later", "probe": "Holder/Later"}}],
        "children": [{"name": "Later", "components": [{"type": "Probe"}]}]})"),
                                             "test");
    ASSERT_NE(o, nullptr);
    auto& f = *o->GetComponent<Fields>();
    EXPECT_EQ(f.target.get(), o->FindChild("Later"));
    EXPECT_EQ(f.probe.get(), o->FindChild("Later")->GetComponent<Probe>());
    // Being resolved when SpawnDescription returns is not enough. The reference must already be in
    // place when Awake runs, because components may use it there.
    EXPECT_TRUE(f.targetSetAtAwake);
}

// Counts loader calls to show that two fields naming the same asset share one loaded object.
TEST_F(RegistryTest, AssetsComeFromTheirLoaderOnceEach) {
    int loads = 0;
    engine->assets().SetLoader<Sprite>([&](const std::string& name) {
        ++loads;
        // A null pointer is how a loader says that it has no such asset. The end of this test
        // checks what that leads to.
        if (name != "hero") return std::shared_ptr<const Sprite>();
        // The frame count of 4 marks sprites made by this loader, so the check on
        // a->sprite->frames shows that the field was filled through it.
        return std::make_shared<const Sprite>(Sprite{name, 4});
    });
    Fields* a = Build(json{{"sprite", "hero"}});
    Fields* b = Build(json{{"sprite", "hero"}});
    ASSERT_TRUE(a && b && a->sprite);
    EXPECT_EQ(a->sprite->frames, 4);
    EXPECT_EQ(a->sprite, b->sprite);
    // Two builds, one load: the second request for "hero" was answered with the sprite already
    // held, which is also why the two pointers compare equal.
    EXPECT_EQ(loads, 1);
    // An asset that the loader cannot supply leaves the field null and logs one error naming it.
    // The component itself is still made.
    Fields* c = Build(json{{"sprite", "ghost"}});
    EXPECT_EQ(c->sprite, nullptr);
    auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u) << JoinLines(errors);
    EXPECT_NE(errors[0].find("ghost"), std::string::npos) << errors[0];
}

// --- values that do not ---------------------------------------------------------------------

struct BadField {
    const char* what;
    const char* fields;  // JSON
    const char* error;   // a part of the one error line
};

// GoogleTest finds this overload by argument type, so it must stay in the namespace of BadField.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const BadField& c, std::ostream* os) {
    *os << c.what;
}

// Every table row becomes a test of its own with a fresh fixture, so errors from one row cannot be
// counted in another.
class BadFieldValue : public RegistryTest, public ::testing::WithParamInterface<BadField> {};

// The contract for bad field data: the object is still built, the log gets one line that names the
// object and the problem, and the component keeps its defaults.
TEST_P(BadFieldValue, LogsOneErrorAndKeepsTheDefault) {
    const BadField& c = GetParam();
    Fields* f = Build(json::parse(c.fields));
    ASSERT_NE(f, nullptr) << "the object is still made";
    auto errors = Errors();
    // Exactly one, so a follow-up message caused by the first failure breaks the test just as
    // silence would.
    ASSERT_EQ(errors.size(), 1u) << JoinLines(errors);
    EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("Subject"), std::string::npos) << "names the object: " << errors[0];
    // Checks the whole component and not just the field at fault. For [4, "x", 6] the steps must
    // be back at their default, so keeping the 4 that was read before the bad element would fail.
    ExpectDefaults(*f, c.what);
}

// Several rows sit just past a limit: 256 for small, where 255 reads, and 3 for mood, where 2 is
// Sleepy. The two large counts differ in kind: 5000000000 exceeds 32 bits but fits in 64, while
// 1e20 exceeds both. The lambda turns each label into a test name, so labels must be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Registry, BadFieldValue,
    ::testing::Values(
        BadField{"int_from_text", R"({"count": "seven"})", "Fields.count: expected an integer"},
        BadField{"int_from_fraction", R"({"count": 2.5})", "Fields.count: expected an integer"},
        BadField{"int_too_big", R"({"count": 5000000000})", "Fields.count"},
        BadField{"int_far_too_big", R"({"count": 1e20})", "Fields.count"},
        BadField{"small_int_too_big", R"({"small": 256})", "Fields.small"},
        BadField{"small_int_negative", R"({"small": -1})", "Fields.small"},
        BadField{"float_from_text", R"({"speed": "fast"})", "Fields.speed: expected a number"},
        BadField{"bool_from_number", R"({"flag": 1})", "Fields.flag: expected true or false"},
        BadField{"text_from_number", R"({"text": 5})", "Fields.text: expected a text"},
        BadField{"vec2_too_short", R"({"size": [1]})", "Fields.size: expected 2 numbers"},
        BadField{"vec2_with_text", R"({"size": [1, "a"]})", "Fields.size: expected numbers"},
        BadField{"vec3_object_without_y", R"({"offset": {"x": 1}})", "missing \"y\""},
        BadField{"color_too_short", R"({"tint": [1, 1]})", "Fields.tint: expected 3 to 4"},
        BadField{"color_from_text", R"({"tint": "red"})", "Fields.tint"},
        BadField{"enum_unknown_name", R"({"mood": "Furious"})", "expected one of Calm Angry"},
        BadField{"enum_number_past_the_end", R"({"mood": 3})", "Fields.mood"},
        BadField{"enum_negative", R"({"mood": -1})", "Fields.mood"},
        BadField{"enum_from_bool", R"({"mood": true})", "Fields.mood"},
        BadField{"list_with_a_bad_element", R"({"steps": [4, "x", 6]})", "element 1"},
        BadField{"list_from_number", R"({"steps": 5})", "Fields.steps: expected a list"},
        BadField{"object_from_number", R"({"target": 5})", "expected an object name"},
        BadField{"unknown_object", R"({"target": "Nobody"})", "no object named \"Nobody\""},
        BadField{"object_lacking_the_component", R"({"probe": "Boss"})", "lacks the component"},
        BadField{"object_lacking_the_interface", R"({"victim": "Landmark"})",
                 "lacks the component"},
        BadField{"template_from_number", R"({"prefab": 5})", "expected a template name"},
        BadField{"asset_from_number", R"({"sprite": 5})", "expected an asset name"},
        BadField{"unknown_field", R"({"colour": "red"})", "no field \"colour\""}),
    [](const auto& info) { return std::string(info.param.what); });

// Kept out of the table because the number of messages is left open here: at least one is
// required, and each must name the template.
TEST_F(RegistryTest, AnUnknownTemplateInAFieldIsReportedAndLeftEmpty) {
    Fields* f = Build(json{{"prefab", "no-such-template"}});
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->prefab, nullptr);
    auto errors = Errors();
    ASSERT_FALSE(errors.empty());
    for (auto& e : errors) EXPECT_NE(e.find("no-such-template"), std::string::npos) << e;
}

// --- object descriptions --------------------------------------------------------------------

struct BadDescription {
    const char* what;
    const char* description;  // JSON
    const char* error;
};

// Plays the same part as the BadField overload, giving failures a readable row label.
void PrintTo(const BadDescription& c, std::ostream* os) {
    *os << c.what;
}

class BadObjectDescription : public RegistryTest,
                             public ::testing::WithParamInterface<BadDescription> {};

// Each row pairs one mistake with a usable Probe. The mistake must cost one log line and nothing
// more: the object exists, and its Probe is attached and awake.
TEST_P(BadObjectDescription, LogsOneErrorAndBuildsTheRest) {
    const BadDescription& c = GetParam();
    GameObject* o = engine->SpawnDescription(json::parse(c.description), "test");
    ASSERT_NE(o, nullptr);
    auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u) << JoinLines(errors);
    EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    EXPECT_NE(o->GetComponent<Probe>(), nullptr) << "the good component is still there";
    // The key is built from the name the object really got, because some rows give no usable name
    // of their own. A count of 1 also rules out a component that was built twice or woken twice.
    EXPECT_EQ(journal.Count(o->name + ":Awake"), 1);
}

// Layer 32 is the first number refused; 31 is accepted in the placement test below. In the loop-a
// row the templates refer to each other, so expansion has to stop at a depth limit and still
// return an object. The last row lists no Probe, so the one that the test finds must come from the
// crate template.
INSTANTIATE_TEST_SUITE_P(
    Registry, BadObjectDescription,
    ::testing::Values(
        BadDescription{"name_from_number", R"({"name": 5, "components": [{"type": "Probe"}]})",
                       "name"},
        BadDescription{"tag_from_number",
                       R"({"name": "O", "tag": 5, "components": [{"type": "Probe"}]})", "tag"},
        BadDescription{"unknown_layer",
                       R"({"name": "O", "layer": "Lava", "components": [{"type": "Probe"}]})",
                       "unknown layer"},
        BadDescription{"layer_past_the_end",
                       R"({"name": "O", "layer": 32, "components": [{"type": "Probe"}]})",
                       "unknown layer"},
        BadDescription{"active_from_text",
                       R"({"name": "O", "active": "yes", "components": [{"type": "Probe"}]})",
                       "active"},
        BadDescription{"position_from_text",
                       R"({"name": "O", "position": "here", "components": [{"type": "Probe"}]})",
                       "position"},
        BadDescription{"rotation_from_text",
                       R"({"name": "O", "rotation": "left", "components": [{"type": "Probe"}]})",
                       "rotation"},
        BadDescription{"scale_too_long",
                       R"({"name": "O", "scale": [1, 2, 3, 4], "components": [{"type": "Probe"}]})",
                       "scale"},
        BadDescription{"unknown_component_type",
                       R"({"name": "O", "components": [{"type": "Nope"}, {"type": "Probe"}]})",
                       "unknown component type \"Nope\""},
        BadDescription{"component_type_from_number",
                       R"({"name": "O", "components": [{"type": 5}, {"type": "Probe"}]})",
                       "component type"},
        BadDescription{"component_without_type",
                       R"({"name": "O", "components": [{"fields": {}}, {"type": "Probe"}]})",
                       "component type"},
        BadDescription{"component_not_an_object",
                       R"({"name": "O", "components": [5, {"type": "Probe"}]})", "component type"},
        BadDescription{"enabled_from_text",
                       R"({"name": "O", "components": [{"type": "Probe", "enabled": "no"}]})",
                       "enabled"},
        BadDescription{"fields_from_list",
                       R"({"name": "O", "components": [{"type": "Probe", "fields": [1]}]})",
                       "fields"},
        BadDescription{"children_from_number",
                       R"({"name": "O", "children": 5, "components": [{"type": "Probe"}]})",
                       "children"},
        BadDescription{"child_not_an_object",
                       R"({"name": "O", "children": [7], "components": [{"type": "Probe"}]})",
                       "expected an object"},
        BadDescription{"template_from_number",
                       R"({"name": "O", "template": 5, "components": [{"type": "Probe"}]})",
                       "template"},
        BadDescription{"templates_using_each_other",
                       R"({"template": "loop-a", "components": [{"type": "Probe"}]})",
                       "nest too deeply"},
        BadDescription{"template_component_not_an_object",
                       R"({"template": "crate", "components": [5]})", "component type"}),
    [](const auto& info) { return std::string(info.param.what); });

// Shows that the short and long ways of writing a placement agree, and what is filled in for parts
// left out.
TEST_F(RegistryTest, PlacementAndLayersReadInEveryForm) {
    struct Row {
        const char* what;
        const char* description;
        Vec3 position;
        float rotation;
        Vec3 scale;
        int layer;
    };
    // The missing z differs by field: position [1, 2] becomes {1, 2, 0}, but scale [2, 3] becomes
    // {2, 3, 1}, since a scale of 0 would flatten the object. Layers may be given by name, with
    // "Player" standing for 9 here, or by number up to 31.
    const Row rows[] = {
        {"defaults", R"({})", {0, 0, 0}, 0, {1, 1, 1}, 0},
        {"lists of two", R"({"position": [1, 2], "scale": [2, 3]})", {1, 2, 0}, 0, {2, 3, 1}, 0},
        {"lists of three",
         R"({"position": [1, 2, 3], "scale": [2, 3, 4]})",
         {1, 2, 3},
         0,
         {2, 3, 4},
         0},
        {"objects",
         R"({"position": {"x": 1, "y": 2}, "scale": {"x": -1, "y": 2}})",
         {1, 2, 0},
         0,
         {-1, 2, 1},
         0},
        {"rotation and named layer",
         R"({"rotation": 45, "layer": "Player"})",
         {0, 0, 0},
         45,
         {1, 1, 1},
         9},
        {"layer by number", R"({"layer": 31})", {0, 0, 0}, 0, {1, 1, 1}, 31},
    };
    for (const Row& r : rows) {
        GameObject* o = engine->SpawnDescription(json::parse(r.description), "test");
        ASSERT_NE(o, nullptr) << r.what;
        EXPECT_EQ(o->transform().localPosition, r.position) << r.what;
        EXPECT_EQ(o->transform().localRotation, r.rotation) << r.what;
        EXPECT_EQ(o->transform().localScale, r.scale) << r.what;
        EXPECT_EQ(o->layer, r.layer) << r.what;
    }
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// The same tolerance as for single descriptions, now for a scene file: loading reports success
// although three errors were logged.
TEST_F(RegistryTest, WrongTypesInASceneFileAreReportedAndTheSceneStillLoads) {
    ASSERT_TRUE(engine->LoadSceneNow("wrong-types"));
    EXPECT_EQ(engine->currentScene().name, "wrong-types");
    EXPECT_EQ(Errors().size(), 3u) << JoinLines(Errors());
    EXPECT_NE(Find("Flagged"), nullptr);
    EXPECT_FALSE(Any("Flagged").persistent());
    EXPECT_NE(Any("Typed").GetComponent<Probe>(), nullptr);
    EXPECT_NE(Find("Fine"), nullptr);
    // SetUp's world holds at least five objects (Landmark, Turret, Barrel, Tip and Boss), so a
    // total of 4 also shows that loading this scene removed them.
    EXPECT_EQ(engine->AllObjects().size(), 4u);
}

// --- base types and registration ------------------------------------------------------------

TEST_F(RegistryTest, ASubtypeReadsTheFieldsOfItsBase) {
    GameObject* o = engine->SpawnDescription(
        json::parse(
            R"({"name": "Big", "components": [{"type": "Boss", "fields": {"hp": 50, "phase": 2}}]})"),
        "test");
    ASSERT_NE(o, nullptr);
    Boss* b = o->GetComponent<Boss>();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->hp, 50);
    EXPECT_EQ(b->phase, 2);
    const ComponentType* t = registry.Find("Boss");
    ASSERT_NE(t, nullptr);
    // Compares addresses: the subtype links to the very entry that the registry returns for
    // Health, not to a copy.
    EXPECT_EQ(t->base, registry.Find("Health"));
    EXPECT_EQ(b->type(), t);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(RegistryTest, RegisteringABaseAgainKeepsItsSubtypesWorking) {
    // Registering again replaces the entry; subtypes registered earlier still reach it.
    registry.Register<Health>("Health").field("hp", &Health::hp).op("Heal", &Health::Heal);
    const ComponentType* boss = registry.Find("Boss");
    ASSERT_NE(boss, nullptr);
    ASSERT_NE(boss->base, nullptr);
    // A pointer kept from the first registration would go stale here. Boss must lead to whatever
    // entry is now found under the name Health.
    EXPECT_EQ(boss->base, registry.Find("Health"));
    // Boss finds hp and Heal through its base, so these lookups depend on the link checked above.
    // Dropping an operation from Health drops it from Boss too.
    EXPECT_NE(boss->FindField("hp"), nullptr);
    EXPECT_NE(boss->FindOperation("Heal"), nullptr);
    EXPECT_EQ(boss->FindOperation("Ping"), nullptr);  // the new entry has no Ping
}

// --- templates under instances --------------------------------------------------------------

TEST(MergeOverTemplateTest, TheInstanceLaysItsKeysOverTheTemplate) {
    // The "template" key is here to be dropped: "older" appears in no expected result, nor does
    // the "crate" that the second instance carries. A merged description no longer refers to a
    // template.
    const json templ = json::parse(R"({
        "name": "Crate", "tag": "Loot", "template": "older",
        "components": [
            {"type": "Fields", "fields": {"count": 1, "text": "t"}},
            {"type": "Probe", "enabled": true}],
        "children": [{"name": "Lid"}]})");
    struct Row {
        const char* what;
        const char* instance;
        const char* expected;
    };
    // In the third row the instance sets only count, so count becomes 9 while text keeps the
    // template's "t". Children are not matched up as components are: Label is placed after Lid.
    const Row rows[] = {
        {"nothing over it", R"({})",
         R"({"name": "Crate", "tag": "Loot", "components": [
              {"type": "Fields", "fields": {"count": 1, "text": "t"}},
              {"type": "Probe", "enabled": true}],
            "children": [{"name": "Lid"}]})"},
        {"plain keys replace", R"({"name": "Big", "position": [1, 2], "template": "crate"})",
         R"({"name": "Big", "tag": "Loot", "position": [1, 2], "components": [
              {"type": "Fields", "fields": {"count": 1, "text": "t"}},
              {"type": "Probe", "enabled": true}],
            "children": [{"name": "Lid"}]})"},
        {"same component type merges its fields",
         R"({"components": [{"type": "Fields", "fields": {"count": 9}},
                            {"type": "Probe", "enabled": false}]})",
         R"({"name": "Crate", "tag": "Loot", "components": [
              {"type": "Fields", "fields": {"count": 9, "text": "t"}},
              {"type": "Probe", "enabled": false}],
            "children": [{"name": "Lid"}]})"},
        {"other components and children are added",
         R"({"components": [{"type": "Health"}], "children": [{"name": "Label"}]})",
         R"({"name": "Crate", "tag": "Loot", "components": [
              {"type": "Fields", "fields": {"count": 1, "text": "t"}},
              {"type": "Probe", "enabled": true},
              {"type": "Health"}],
            "children": [{"name": "Lid"}, {"name": "Label"}]})"},
    };
    // JSON equality ignores the order of keys in an object but not the order of a list, so these
    // comparisons also pin the order of components and children.
    for (const Row& r : rows)
        EXPECT_EQ(MergeOverTemplate(templ, json::parse(r.instance)), json::parse(r.expected))
            << r.what;
}

// The Probe entries merge in place, with the instance's fields object replacing the unusable 3.
// The template's 5 stays first and the instance's 7 goes last, giving 5, Probe, 7. A "children"
// value that is not a list gives way to the instance's list.
TEST(MergeOverTemplateTest, MalformedPartsAreAddedAsTheyAreWithoutThrowing) {
    const json templ =
        json::parse(R"({"name": "T", "components": [5, {"type": "Probe", "fields": 3}],
                                      "children": "none"})");
    const json instance =
        json::parse(R"({"components": [7, {"type": "Probe", "fields": {"label": "x"}}],
                                         "children": [{"name": "C"}]})");
    // Declared outside the macro, which runs its statement in a block of its own; the result is
    // needed afterwards.
    json merged;
    // The JSON library throws when a value is used as the wrong type, so the merge has to test
    // shapes before looking inside. Bad entries are passed through, which lets the later build
    // step report them.
    ASSERT_NO_THROW(merged = MergeOverTemplate(templ, instance));
    EXPECT_EQ(merged, json::parse(R"({"name": "T",
        "components": [5, {"type": "Probe", "fields": {"label": "x"}}, 7],
        "children": [{"name": "C"}]})"));
}

// Follows the merge through a real spawn, first with one template and then with a template built
// on another.
TEST_F(RegistryTest, InstancesOfTemplatesOverrideTheirFieldsAndTemplatesMayNest) {
    GameObject* big = engine->SpawnDescription(json::parse(R"({
        "template": "crate", "name": "Big",
        "components": [{"type": "Fields", "fields": {"count": 9, "target": "Big/Lid"}}]})"),
                                               "test");
    ASSERT_NE(big, nullptr);
    auto& f = *big->GetComponent<Fields>();
    EXPECT_EQ(f.count, 9);
    EXPECT_EQ(f.text, "from template");
    // Lid is not in the instance's own data; it comes from the template. The path Big/Lid can
    // resolve only if merging and building are finished before references are looked up, and under
    // the instance's name instead of the template's.
    EXPECT_EQ(f.target.get(), big->FindChild("Lid"));
    EXPECT_EQ(big->tag, "Loot");
    // Two, because the instance's Fields entry was merged into the template's. Appending it would
    // have made three.
    EXPECT_EQ(big->components().size(), 2u);

    GameObject* nested = engine->SpawnDescription(json{{"template", "big-crate"}}, "test");
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->name, "BigCrate");
    auto& g = *nested->GetComponent<Fields>();
    EXPECT_EQ(g.count, 10);
    EXPECT_EQ(g.text, "from template");
    // Both spawned objects are alive and each has a Lid, so this also shows that the nested
    // object's reference leads to its own child and not to Big's.
    EXPECT_EQ(g.target.get(), nested->FindChild("Lid"));
    ASSERT_EQ(nested->children().size(), 2u);
    // The order follows the merge rule: the inner template's children come first and those of the
    // outer layer are appended.
    EXPECT_EQ(nested->children()[0]->name, "Lid");
    EXPECT_EQ(nested->children()[1]->name, "Label");
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// Covers a template that is missing and one whose content is not a JSON object. Neither may log
// again each time it is asked for, or a spawner that keeps using a broken name would flood the
// log.
TEST_F(RegistryTest, BrokenTemplateFilesAreReportedOnceEach) {
    struct Row {
        const char* name;
        const char* error;
    };
    for (const Row& r :
         {Row{"no-such-template", "not found"}, Row{"not-an-object", "not a JSON object"}}) {
        // Cleared for each row so that the count below covers just this row's two calls to Get.
        log::ClearCaptured();
        EXPECT_EQ(engine->templates().Get(r.name), nullptr) << r.name;
        // The repeated call is deliberate: it must give null again without adding a second error,
        // so the failure has to be remembered.
        EXPECT_EQ(engine->templates().Get(r.name), nullptr) << r.name;
        auto errors = Errors();
        ASSERT_EQ(errors.size(), 1u) << JoinLines(errors);
        EXPECT_NE(errors[0].find(r.error), std::string::npos) << errors[0];
        // Passing the failed lookup straight to Spawn must give null and not crash, so callers may
        // chain the two calls. The errors were collected beforehand, so anything logged here is
        // not checked.
        EXPECT_EQ(engine->Spawn(engine->templates().Get(r.name), {}), nullptr);
    }
}

}  // namespace
}  // namespace kelp::core_test
