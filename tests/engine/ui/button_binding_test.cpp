// Button bindings with an argument: a number or a text from the scene data reaches the operation
// registered for that kind; bindings without one work as before; a wrong kind or a bad "arg" is
// one clear error.
#include <gtest/gtest.h>

#include "tests/engine/ui/ui_test_support.h"

namespace kelp::ui_test {
namespace {

// Describes one object with a UIRect at height y and a UIButton whose onClick list holds just this
// binding. The binding is taken by value because the target "Ops" is added to it here, so callers
// give only "op" and "arg".
json ArgButton(const std::string& name, float y, json binding) {
    binding["target"] = "Ops";
    return {{"name", name},
            {"components",
             {{{"type", "UIRect"}, {"fields", {{"anchoredPosition", {0, y}}, {"size", {100, 20}}}}},
              {{"type", "UIButton"}, {"fields", {{"onClick", json::array({binding})}}}}}}};
}

// One row of the click test. The calls are the whole list expected from ops(), so an empty list
// means that the operation must not have run at all.
struct ArgCase {
    const char* name;
    json binding;
    std::vector<std::string> calls;
    const char* error;  // in the one error logged at the click; "" for none
};

// GoogleTest finds this overload through the argument's namespace and prints the row's name in
// place of the struct's raw bytes.
void PrintTo(const ArgCase& c, std::ostream* os) {
    *os << c.name;
}

class ArgBindings : public UiTest, public ::testing::WithParamInterface<ArgCase> {};

TEST_P(ArgBindings, AClickCallsTheOperationWithItsArgument) {
    const ArgCase& c = GetParam();
    AddSystems();
    Spawn(ArgButton("B", 0, c.binding));
    Frame();
    // Holds for the failing rows too: an argument of the wrong kind, or an unknown operation, is
    // reported at the click and not while the scene data is read. It also means that the single
    // error counted below came from the click.
    ASSERT_EQ(log::CapturedCounts()[2], 0u) << "the binding reads";
    ButtonOf("B").Click();
    EXPECT_EQ(ops().calls, c.calls);
    if (*c.error) {
        ASSERT_EQ(log::CapturedCounts()[2], 1u);
        EXPECT_NE(log::Captured().back().text.find(c.error), std::string::npos)
            << log::Captured().back().text;
    } else {
        EXPECT_EQ(log::CapturedCounts()[2], 0u);
    }
}

// A float with a whole value passes as an integer, so 3.0 gives Show(3), but the text "2" is not
// converted to a number. An empty text still counts as an argument and gives Named(), unlike a
// binding with no "arg".
INSTANTIATE_TEST_SUITE_P(
    Kinds, ArgBindings,
    ::testing::Values(ArgCase{"none", {{"op", "One"}}, {"One"}, ""},
                      ArgCase{"number", {{"op", "Show"}, {"arg", 2}}, {"Show(2)"}, ""},
                      ArgCase{"negative", {{"op", "Show"}, {"arg", -7}}, {"Show(-7)"}, ""},
                      ArgCase{"whole float", {{"op", "Show"}, {"arg", 3.0}}, {"Show(3)"}, ""},
                      ArgCase{"text", {{"op", "Named"}, {"arg", "life"}}, {"Named(life)"}, ""},
                      ArgCase{"empty text", {{"op", "Named"}, {"arg", ""}}, {"Named()"}, ""},
                      ArgCase{"number for a text",
                              {{"op", "Named"}, {"arg", 1}},
                              {},
                              "\"Ops\".Named takes a text, not the number 1"},
                      ArgCase{"text for a number",
                              {{"op", "Show"}, {"arg", "2"}},
                              {},
                              "\"Ops\".Show takes a number, not a text"},
                      ArgCase{"nothing for a number",
                              {{"op", "Show"}},
                              {},
                              "\"Ops\".Show takes a number, not no argument"},
                      ArgCase{"a number for none",
                              {{"op", "One"}, {"arg", 1}},
                              {},
                              "\"Ops\".One takes no argument, not the number 1"},
                      ArgCase{"no such operation",
                              {{"op", "Nine"}, {"arg", 1}},
                              {},
                              "\"Ops\" has no operation \"Nine\""}));

// Unlike a wrong kind, these arguments fit no operation, so the error is due at the spawn, with no
// click.
TEST_F(UiTest, ABadArgumentInSceneDataIsOneErrorNamingIt) {
    AddSystems();
    // 4294967296 is 2 to the power 32 and would turn into 0 if cut to 32 bits, so the range has to
    // be checked before narrowing. The nullptr row is a JSON null, which is refused rather than
    // read as a missing "arg".
    struct Bad {
        json arg;
        const char* error;
    } cases[] = {
        {2.5, "expected an integer, got 2.5"},
        {4294967296ll, "expected an integer from -2147483648 to 2147483647"},
        {true, "must be a whole number or a text, not a boolean"},
        {json::array({1}), "must be a whole number or a text, not a list"},
        {nullptr, "must be a whole number or a text, not nothing"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.arg.dump());
        // All rows share one engine and one log, so without clearing, the count of 1 would fail
        // from the second row on.
        log::ClearCaptured();
        engine->SpawnDescription(ArgButton("B", 0, {{"op", "Show"}, {"arg", c.arg}}), "ui test");
        ASSERT_EQ(log::CapturedCounts()[2], 1u);
        EXPECT_NE(log::Captured()[0].text.find(c.error), std::string::npos)
            << log::Captured()[0].text;
    }
    log::ClearCaptured();
    // An unknown key is an error by itself. If it were ignored, this binding would read as Show
    // without an argument and fail only at a click.
    engine->SpawnDescription(ArgButton("B", 0, {{"op", "Show"}, {"args", 1}}), "ui test");
    ASSERT_EQ(log::CapturedCounts()[2], 1u);
    EXPECT_NE(log::Captured()[0].text.find("has no \"args\""), std::string::npos)
        << log::Captured()[0].text;
}

TEST_F(UiTest, OneNameMayTakeEachKindAndMessagesReachOnlyTheKindTheyCarry) {
    struct Overloaded : Component {
        std::vector<std::string> calls;
        void Play() { calls.push_back("Play"); }
        void PlayLevel(int n) { calls.push_back("Play " + std::to_string(n)); }
        void PlayScene(std::string s) { calls.push_back("Play " + s); }
    };
    // Three registrations under one name must add up, not replace each other: they differ only in
    // what the method takes, namely nothing, an int or a std::string.
    registry.Register<Overloaded>("Overloaded")
        .op("Play", &Overloaded::Play)
        .op("Play", &Overloaded::PlayLevel)
        .op("Play", &Overloaded::PlayScene);
    GameObject* o = engine->CreateObject("O");
    auto* c = o->AddComponent<Overloaded>();
    // Each send must return 1, and the list of calls shows that just the method matching the
    // argument ran. Sending 4, for example, adds "Play 4" and neither of the others.
    EXPECT_EQ(o->SendMessage("Play"), 1);
    EXPECT_EQ(o->SendMessage("Play", 4), 1);
    EXPECT_EQ(o->SendMessage("Play", std::string("level-1-2")), 1);
    EXPECT_EQ(c->calls, (std::vector<std::string>{"Play", "Play 4", "Play level-1-2"}));

    // An operation that needs an argument is no delayed call.
    AddSystems();
    // Overloaded registers no "One". The single error expected below is about "Show", so a message
    // that finds no operation must log no error.
    o->SendMessage("One");
    // No Frame runs before the check, so the error has to come from Invoke itself even though the
    // call is a delayed one.
    ops().Invoke("Show", 0);
    ASSERT_EQ(log::CapturedCounts()[2], 1u);
    EXPECT_NE(log::Captured()[0].text.find("no operation \"Show\" without an argument"),
              std::string::npos);
}

}  // namespace
}  // namespace kelp::ui_test
