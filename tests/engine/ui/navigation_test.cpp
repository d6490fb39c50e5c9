// Panels worked with keys and game controllers: what a shown panel selects, where each key
// moves the selection, what it presses, and what a modal panel keeps off the rest.
#include <gtest/gtest.h>

#include "tests/engine/ui/ui_test_support.h"

namespace kelp::ui_test {
namespace {

/// A column of three buttons over its back button, and a 2 x 2 grid that names its first
/// button and has no back; each starts hidden.
void AddPanels(UiTest& t) {
    // Scene order runs from top to bottom, y growing upwards, so Tab and Down visit the buttons in
    // the same order. The last argument of a button is the operation it calls on Ops.
    t.Spawn(Panel("Column", {{"back", "Column/Close"}},
                  {Button("One", 0, 45, "One"), Button("Two", 0, 15, "Two"),
                   Button("Three", 0, -15, "Three"), Button("Close", 0, -45, "Close")}));
    // The grid reuses the column's operation names: a click on NW is recorded as "One", just like
    // one on Column/One.
    t.Spawn(Panel("Grid", {{"firstSelected", "Grid/SE"}},
                  {Button("NW", -60, 15, "One"), Button("NE", 60, 15, "Two"),
                   Button("SW", -60, -15, "Three"), Button("SE", 60, -15, "Four")}));
    for (const char* p : {"Column", "Grid"}) t.Obj(p).SetActive(false);
    // Ops is missing when a test adds the panels before the systems. With it there, the Close
    // operation has the column to hide, which is how going back closes the panel.
    if (t.roots.count("Ops")) t.ops().closes = &t.Obj("Column");
    t.Frame();  // new objects join the frame loop at the end of a frame
}

// The events of one press and of its release, sent in two separate frames. `name` appears in
// failure messages.
struct Press {
    const char* name;
    std::vector<SDL_Event> down, up;
};

Press Key(const char* name, SDL_Scancode sc) {
    return {name, {UiTest::KeyEvent(sc, true)}, {UiTest::KeyEvent(sc, false)}};
}
Press Pad(const char* name, int button) {
    return {name, {UiTest::PadButton(button, true)}, {UiTest::PadButton(button, false)}};
}
// Letting go of a stick is an axis event that returns it to 0. Positive values are down, as in
// SDL.
Press Stick(const char* name, int value) {
    return {name,
            {UiTest::PadAxis(SDL_CONTROLLER_AXIS_LEFTY, value)},
            {UiTest::PadAxis(SDL_CONTROLLER_AXIS_LEFTY, 0)}};
}

struct NavCase {
    const char* panel;
    Press press;
    const char* selected;  // afterwards
    const char* op;        // called, "" for none
    bool closed;
};

void PrintTo(const NavCase& c, std::ostream* os) {
    *os << c.panel << " + " << c.press.name;
}

// Each row runs in a fresh fixture, so a selection or a closed panel does not carry over to the
// next.
class NavigationTable : public UiTest, public ::testing::WithParamInterface<NavCase> {};

TEST_P(NavigationTable, AKeyMovesPressesOrCloses) {
    const NavCase& c = GetParam();
    AddSystems();
    AddPanels(*this);
    Obj(c.panel).SetActive(true);
    Frame();
    Frame(c.press.down);
    EXPECT_EQ(Selected(), c.selected) << c.press.name;
    std::vector<std::string> calls;
    if (*c.op) calls.push_back(c.op);
    EXPECT_EQ(ops().calls, calls) << c.press.name;
    // A hidden panel counts as closed, so this also checks that the keys which only move or press
    // leave it open.
    EXPECT_EQ(!Obj(c.panel).activeSelf(), c.closed) << c.press.name;
    Frame(c.press.up);
    // The list was not cleared after the press, so a second click on release would show up here as
    // an extra entry.
    EXPECT_EQ(ops().calls, calls) << c.press.name << ": letting go does nothing more";
}

// With two buttons to a row and to a column, opposite directions meet: from SE, Left steps to SW
// and Right wraps round to it, and Up and Down both reach NE. In the column Right finds nothing
// beside One and stays. The controller's back button moves on like Tab, while start and east close
// the panel like Escape.
INSTANTIATE_TEST_SUITE_P(
    PanelsAndKeys, NavigationTable,
    ::testing::Values(
        // the column: One selected when shown; Up from the top wraps round to the bottom
        NavCase{"Column", Key("Down", SDL_SCANCODE_DOWN), "Two", "", false},
        NavCase{"Column", Key("Up", SDL_SCANCODE_UP), "Close", "", false},
        NavCase{"Column", Key("S", SDL_SCANCODE_S), "Two", "", false},
        NavCase{"Column", Key("W", SDL_SCANCODE_W), "Close", "", false},
        NavCase{"Column", Key("Tab", SDL_SCANCODE_TAB), "Two", "", false},
        NavCase{"Column", Key("Right", SDL_SCANCODE_RIGHT), "One", "", false},
        NavCase{"Column", Key("Enter", SDL_SCANCODE_RETURN), "One", "One", false},
        NavCase{"Column", Key("Space", SDL_SCANCODE_SPACE), "One", "One", false},
        NavCase{"Column", Key("Escape", SDL_SCANCODE_ESCAPE), "", "Close", true},
        NavCase{"Column", Pad("d-pad down", SDL_CONTROLLER_BUTTON_DPAD_DOWN), "Two", "", false},
        NavCase{"Column", Pad("d-pad up", SDL_CONTROLLER_BUTTON_DPAD_UP), "Close", "", false},
        NavCase{"Column", Stick("stick down", 30000), "Two", "", false},
        NavCase{"Column", Stick("stick up", -30000), "Close", "", false},
        NavCase{"Column", Pad("south", SDL_CONTROLLER_BUTTON_A), "One", "One", false},
        NavCase{"Column", Pad("east", SDL_CONTROLLER_BUTTON_B), "", "Close", true},
        NavCase{"Column", Pad("start", SDL_CONTROLLER_BUTTON_START), "", "Close", true},
        NavCase{"Column", Pad("back", SDL_CONTROLLER_BUTTON_BACK), "Two", "", false},
        // the grid: its data names SE; rows and columns wrap; without a back Escape does nothing
        NavCase{"Grid", Key("Left", SDL_SCANCODE_LEFT), "SW", "", false},
        NavCase{"Grid", Key("Right", SDL_SCANCODE_RIGHT), "SW", "", false},
        NavCase{"Grid", Key("Up", SDL_SCANCODE_UP), "NE", "", false},
        NavCase{"Grid", Key("Down", SDL_SCANCODE_DOWN), "NE", "", false},
        NavCase{"Grid", Pad("d-pad left", SDL_CONTROLLER_BUTTON_DPAD_LEFT), "SW", "", false},
        NavCase{"Grid", Key("Enter", SDL_SCANCODE_RETURN), "SE", "Four", false},
        NavCase{"Grid", Key("Escape", SDL_SCANCODE_ESCAPE), "SE", "", false},
        NavCase{"Grid", Pad("east", SDL_CONTROLLER_BUTTON_B), "SE", "", false}));

TEST_F(UiTest, APanelOpensWithItsSelectionAtOnceAndAgainEachTimeItIsShown) {
    AddSystems();
    AddPanels(*this);
    Obj("Column").SetActive(true);
    // Showing the panel selects at once, inside SetActive, so there is no frame in which an open
    // panel lacks its highlight.
    EXPECT_EQ(Selected(), "One") << "before any frame";
    EXPECT_TRUE(ButtonOf("Column/One").selected());
    Frame({KeyEvent(SDL_SCANCODE_DOWN, true)});
    ASSERT_EQ(Selected(), "Two");
    Obj("Column").SetActive(false);
    EXPECT_EQ(Selected(), "") << "a hidden panel keeps no selection";
    EXPECT_FALSE(ButtonOf("Column/Two").selected());
    Obj("Column").SetActive(true);
    EXPECT_EQ(Selected(), "One") << "shown again: the first button again";
}

TEST_F(UiTest, PanelsShownBeforeTheEventSystemWokeAreWorkedToo) {
    // The order is reversed on purpose here: the panel is already showing when the event system
    // arrives, so the system has to find it by itself and not wait for it to be shown.
    AddPanels(*this);
    Obj("Grid").SetActive(true);
    AddSystems();
    EXPECT_EQ(Selected(), "SE");
    Frame();
    Frame({KeyEvent(SDL_SCANCODE_LEFT, true)});
    EXPECT_EQ(Selected(), "SW");
}

TEST_F(UiTest, ButtonsThatAppearLaterAreSelectedAsTheyComeAndHiddenOnesAreSkipped) {
    AddSystems();
    AddPanels(*this);
    // Leaves the panel with no button to select, so it opens with an empty selection and Enter
    // does nothing.
    for (const char* b : {"One", "Two", "Three", "Close"})
        Obj(std::string("Column/") + b).SetActive(false);
    Obj("Column").SetActive(true);
    Frame();
    EXPECT_EQ(Selected(), "");
    Frame({KeyEvent(SDL_SCANCODE_RETURN, true)});
    EXPECT_TRUE(ops().calls.empty()) << "nothing to press yet";
    Obj("Column/Two").SetActive(true);
    Obj("Column/Three").SetActive(true);
    // Three is visible but unusable. That leaves Two as the one possible selection, and Down from
    // it stays where it is.
    ButtonOf("Column/Three").interactable = false;
    Frame();
    EXPECT_EQ(Selected(), "Two");
    Frame({KeyEvent(SDL_SCANCODE_DOWN, true)});
    EXPECT_EQ(Selected(), "Two") << "a button that cannot be pressed is not a place to go";
}

TEST_F(UiTest, AModalPanelKeepsPointerAndKeysOffTheButtonsBeneathIt) {
    AddSystems();
    Spawn(Button("Hud", 0, 100, "Hud", 40, 20));
    AddPanels(*this);
    Frame();
    // Shows first that the click works without a panel, so the empty list further down can be put
    // down to the column.
    Pointer({At("Hud", PointerEvent::Type::Down), At("Hud", PointerEvent::Type::Up)});
    ASSERT_EQ(ops().calls, std::vector<std::string>{"Hud"}) << "no panel: the click lands";
    ops().calls.clear();

    Obj("Column").SetActive(true);
    Frame();
    Pointer({At("Hud", PointerEvent::Type::Down), At("Hud", PointerEvent::Type::Up)});
    EXPECT_TRUE(ops().calls.empty()) << "beneath the modal column";
    Frame({KeyEvent(SDL_SCANCODE_RETURN, true)});
    EXPECT_EQ(ops().calls, std::vector<std::string>{"One"}) << "keys work the column";
    ops().calls.clear();

    // Changed while the panel stays open: the pointer events that follow already obey the new
    // value, without hiding and showing the panel again.
    Obj("Column").GetComponent<UIMenu>()->modal = false;
    Pointer({At("Hud", PointerEvent::Type::Down), At("Hud", PointerEvent::Type::Up)});
    EXPECT_EQ(ops().calls, std::vector<std::string>{"Hud"}) << "a panel that is not modal";
}

TEST_F(UiTest, APanelShownOverAModalOneIsReachableAndTheOneBeneathComesBackAfter) {
    AddSystems();
    AddPanels(*this);
    Obj("Column").SetActive(true);
    Frame({KeyEvent(SDL_SCANCODE_DOWN, true)});
    ASSERT_EQ(Selected(), "Two");
    // The upper panel is not modal, and the modal column beneath must not block it: modality holds
    // against what lies below a panel, not what is shown above it.
    Obj("Grid").GetComponent<UIMenu>()->modal = false;
    Obj("Grid").SetActive(true);
    EXPECT_EQ(Selected(), "SE") << "the panel shown last takes the keys";
    Pointer({At("Grid/NW", PointerEvent::Type::Down), At("Grid/NW", PointerEvent::Type::Up)});
    EXPECT_EQ(ops().calls, std::vector<std::string>{"One"});
    Obj("Grid").SetActive(false);
    // The frame lets the event system return to the column. That panel was not hidden in between,
    // so it keeps Two; hiding and showing it would have started again at One.
    Frame();
    EXPECT_EQ(Selected(), "Two") << "back on the column where it was left";
}

TEST_F(UiTest, HoverSelectsAndThePanelThePointerUsedLastKeepsTheKeys) {
    AddSystems();
    AddPanels(*this);
    // Both have to be non-modal, or the grid, shown last, would keep the mouse off the column.
    for (const char* p : {"Column", "Grid"}) Obj(p).GetComponent<UIMenu>()->modal = false;
    // Side by side: the column on the left half, the grid on the right.
    Obj("Column").GetComponent<UIRect>()->anchorMax = {0.5f, 1};
    Obj("Grid").GetComponent<UIRect>()->anchorMin = {0.5f, 0};
    Obj("Column").SetActive(true);
    Obj("Grid").SetActive(true);
    Frame();
    ASSERT_EQ(Selected(), "SE") << "shown last";
    Vec2 two = ScreenRectOf(Obj("Column/Two")).center();
    // Rectangles here have y growing upwards and mouse events have it growing downwards, so y is
    // turned over within the height of 270.
    Frame({Mouse(SDL_MOUSEMOTION, static_cast<int>(two.x), static_cast<int>(270 - two.y))});
    EXPECT_EQ(Selected(), "Two") << "the mouse over a button selects it";
    EXPECT_FALSE(events().pointerInUse()) << "moving is not yet using the pointer";
    // The grid was shown last, but hovering over the column has moved the keys there: Down goes
    // from Two to Three and not through the grid.
    Frame({KeyEvent(SDL_SCANCODE_DOWN, true)});
    EXPECT_EQ(Selected(), "Three") << "keys go on in the panel the pointer used";
    Frame({KeyEvent(SDL_SCANCODE_RETURN, true)});
    EXPECT_EQ(ops().calls, std::vector<std::string>{"Three"});
}

TEST_F(UiTest, AClickSelectsTheButtonAndKeysGoOnFromIt) {
    AddSystems();
    AddPanels(*this);
    Obj("Column").SetActive(true);
    Frame();
    // The press alone selects; the click itself is not recorded until the release.
    Pointer({At("Column/Three", PointerEvent::Type::Down)});
    EXPECT_EQ(Selected(), "Three");
    Pointer({At("Column/Three", PointerEvent::Type::Up)});
    EXPECT_EQ(ops().calls, std::vector<std::string>{"Three"});
    EXPECT_TRUE(events().pointerInUse());
    // A key press goes on from the clicked button, and it also ends the pointer's turn as the
    // device in use.
    Frame({KeyEvent(SDL_SCANCODE_DOWN, true)});
    EXPECT_EQ(Selected(), "Close");
    EXPECT_FALSE(events().pointerInUse());
}

/// Shows the column on Escape unless a panel takes Escape itself, as a game's pause does.
class Opener : public Component {
  public:
    Ref<GameObject> panel;
    int opened = 0;
    void Update() override {
        if (!engine().input().Pressed(Key::Escape)) return;
        UIEventSystem* events = UIEventSystem::Instance(engine());
        // Asks before opening. With the column up its back button claims Escape, so this component
        // stays out and the panel is not opened again by the press that closes it.
        if (events && events->TakesBack()) return;
        // Counted before the panel is looked up, so the count goes up even if the reference is
        // empty.
        ++opened;
        if (GameObject* p = panel.get()) p->SetActive(true);
    }
    static void Register(Registry& r) {
        r.Register<Opener>("Opener").field("panel", &Opener::panel);
    }
};

TEST_F(UiTest, TheEscapeThatShowsAPanelIsNotAlsoItsBackWhicheverUpdatesFirst) {
    // The type has to be registered before scene data naming "Opener" is spawned. Both engines in
    // the loop are built from this registry.
    Opener::Register(registry);
    for (bool eventsFirst : {true, false}) {
        SCOPED_TRACE(eventsFirst ? "event system first" : "opener first");
        // Each order gets a new engine. The root map is emptied because it refers to the old
        // engine's objects, and the collector is replaced so that no key state carries over.
        engine = std::make_unique<Engine>("", registry);
        roots.clear();
        collector = InputCollector();
        // The spawn order decides which of the two updates first. Whichever it is, one press must
        // do one thing: open the column or go back.
        if (!eventsFirst) Spawn({{"name", "Opener"}, {"components", {{{"type", "Opener"}}}}});
        AddSystems();
        if (eventsFirst) Spawn({{"name", "Opener"}, {"components", {{{"type", "Opener"}}}}});
        AddPanels(*this);
        auto& opener = *Obj("Opener").GetComponent<Opener>();
        opener.panel = &Obj("Column");
        Frame();
        // The release frame is needed so that the next call counts as a new press and not as the
        // same key still held.
        auto escape = [&] {
            Frame({KeyEvent(SDL_SCANCODE_ESCAPE, true)});
            Frame({KeyEvent(SDL_SCANCODE_ESCAPE, false)});
        };
        escape();
        EXPECT_TRUE(Obj("Column").activeSelf()) << "shown, and not closed by the same press";
        EXPECT_TRUE(ops().calls.empty());
        escape();
        EXPECT_FALSE(Obj("Column").activeSelf()) << "the next Escape goes back";
        EXPECT_EQ(ops().calls, std::vector<std::string>{"Close"});
        EXPECT_EQ(opener.opened, 1) << "and does not show it again";
        // The third press finds the column hidden and no one claiming Escape, so it opens it again
        // and the count reaches 2.
        escape();
        EXPECT_TRUE(Obj("Column").activeSelf());
        EXPECT_EQ(opener.opened, 2);
    }
}

TEST_F(UiTest, WithoutAPanelSpaceNeverClicksAndTabThenEnterDoes) {
    AddSystems();
    Spawn(Button("Hud", 0, 100, "Hud", 40, 20));
    Frame();
    Frame({KeyEvent(SDL_SCANCODE_SPACE, true)});
    // One frame can carry the release of one key and the press of another; here Space goes up as
    // Enter goes down.
    Frame({KeyEvent(SDL_SCANCODE_SPACE, false), KeyEvent(SDL_SCANCODE_RETURN, true)});
    Frame({KeyEvent(SDL_SCANCODE_RETURN, false)});
    EXPECT_TRUE(ops().calls.empty()) << "nothing is selected in play";
    // With no panel open nothing is selected until Tab asks for it. After that Enter clicks the
    // selected button, while Space is still left to the game.
    Frame({KeyEvent(SDL_SCANCODE_TAB, true)});
    EXPECT_EQ(Selected(), "Hud");
    Frame({KeyEvent(SDL_SCANCODE_TAB, false), KeyEvent(SDL_SCANCODE_SPACE, true)});
    EXPECT_TRUE(ops().calls.empty()) << "Space jumps in play, whatever is selected";
    Frame({KeyEvent(SDL_SCANCODE_SPACE, false), KeyEvent(SDL_SCANCODE_RETURN, true)});
    EXPECT_EQ(ops().calls, std::vector<std::string>{"Hud"});
}

}  // namespace
}  // namespace kelp::ui_test
