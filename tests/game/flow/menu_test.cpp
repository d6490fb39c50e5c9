/*
 * Runs the menus of the fixture level as a player sees them: texts are read from UI objects by
 * path, and buttons are worked by pointer, touch and key events fed to the engine as input frames.
 * The game state is changed through the game and level managers or the store, and the panels must
 * follow, some at once and some only after a number of frames. Many checks therefore depend on the
 * exact frame count between an action and the look at the panel.
 */
#include <gtest/gtest.h>

#include "engine/ui/button.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/widgets.h"
#include "flow_fixture.h"
#include "game/flow/menu_manager.h"
#include "game/flow/menu_panels.h"

namespace kelp::testing {
namespace {

class MenuTest : public FlowTest {
  protected:
    // A wrong path gives a text that names it, so the comparison fails with a readable message and
    // the test does not crash.
    std::string Text(const std::string& path) {
        GameObject* o = engine->Find("Menus");
        GameObject* t = o ? o->FindChild(path) : nullptr;
        UIText* w = t ? t->GetComponent<UIText>() : nullptr;
        return w ? w->text : "<no text at " + path + ">";
    }
    // The path must exist under Menus: unlike Text, this follows the pointers without a check.
    GameObject& Obj(const std::string& path) { return *engine->Find("Menus")->FindChild(path); }
    /// A pointer tap on the centre of a UI object, as the window reports it (origin top left).
    void Tap(const std::string& path) {
        ScreenRect r = ScreenRectOf(Obj(path));
        Vec2 c = r.center();
        InputFrame down, up;
        // UI rectangles count y from the bottom and the pointer from the top of a screen 270 high,
        // so a centre at y = 250 is reported as 20.
        down.pointer.push_back({PointerEvent::Type::Down, 0, c.x, 270 - c.y});
        up.pointer.push_back({PointerEvent::Type::Up, 0, c.x, 270 - c.y});
        // Press and release go in as two frames, so the button sees the pointer held down before
        // it is let go.
        engine->Frame(down);
        engine->Frame(up);
    }
};

// A store that reads and writes in memory but says it cannot save, as a read-only file does.
class UnsavableStore final : public KeyValueStore {
  public:
    bool HasKey(std::string_view k) override { return inner->HasKey(k); }
    int32_t GetInt(std::string_view k, int32_t d) override { return inner->GetInt(k, d); }
    std::string GetString(std::string_view k, std::string_view d) override {
        return inner->GetString(k, d);
    }
    void SetInt(std::string_view k, int32_t v) override { inner->SetInt(k, v); }
    void SetString(std::string_view k, std::string_view v) override { inner->SetString(k, v); }
    void DeleteKey(std::string_view k) override { inner->DeleteKey(k); }
    void DeleteAll() override { inner->DeleteAll(); }
    std::vector<Entry> Entries() override { return inner->Entries(); }
    void Flush() override {}
    // An empty text means that saving works. Tests change it while the engine runs, to let the
    // trouble come and go.
    std::string WriteProblem() const override { return problem; }
    // Holds the values the game reads and writes, so play goes on as usual while the store reports
    // its problem.
    std::unique_ptr<KeyValueStore> inner = MakeMemoryStore();
    std::string problem;
};

TEST_F(MenuTest, AStoreThatCannotSaveIsSaidOnTheStartCardAndTheHudAndClearsWhenItSavesAgain) {
    auto owned = std::make_unique<UnsavableStore>();
    // The engine takes ownership below; this pointer stays usable for as long as the engine keeps
    // the store.
    UnsavableStore* store = owned.get();
    store->problem = "the save file /x/store.sqlite is read-only";
    SetLocalStore(*engine, std::move(owned));
    Load();
    Run(1);
    EXPECT_TRUE(Obj("Startmenu").activeSelf());
    EXPECT_EQ(Text("Save Warning"),
              "Progress cannot be saved: the save file /x/store.sqlite is read-only");
    Run(121);  // into play: the HUD shows, the warning stays
    EXPECT_TRUE(Obj("GUI").activeSelf());
    EXPECT_NE(Text("Save Warning"), "");
    store->problem.clear();
    // The warning may lag behind the store; this is how long the test gives it to clear.
    RunSeconds(1.2);
    EXPECT_EQ(Text("Save Warning"), "");
    EXPECT_EQ(ErrorCount(), 0);
}

TEST_F(MenuTest, TheStartScreenShowsTheLevelTitleAndLives) {
    store().SetInt("Lives", 4);
    Load();
    Run(1);
    EXPECT_EQ(Text("Startmenu/Title"), "World 01-01");
    EXPECT_EQ(Text("Startmenu/Lives"), "x4");
}

// Score, coins and timer are padded to 7, 2 and 3 digits, and the lives are not padded. After 112
// of the 120 seconds the timer reads "008".
TEST_F(MenuTest, TheHudShowsPaddedCountersEveryFrame) {
    StartPlaying();
    Run(1);
    EXPECT_EQ(Text("GUI/Score"), "0000000");
    EXPECT_EQ(Text("GUI/Coins"), "00");
    EXPECT_EQ(Text("GUI/Timer"), "120");
    EXPECT_EQ(Text("GUI/Shots"), "10");
    EXPECT_EQ(Text("GUI/Lives"), "x10");
    gm().AddPoint(1234);
    gm().AddCoin(7);
    RunSeconds(112);
    EXPECT_EQ(Text("GUI/Score"), "0001234");
    EXPECT_EQ(Text("GUI/Coins"), "07");
    EXPECT_EQ(Text("GUI/Timer"), "008");
}

// One row: the lives in the store, the text as the panel opens and a second later, and whether the
// usual buttons show. With 1 life the count falls to "00" and StartOver shows in their place.
struct GameOverCase {
    int storedLives;
    const char* before;
    const char* after;
    bool buttons;
};

class GameOverPanelTest : public MenuTest, public ::testing::WithParamInterface<GameOverCase> {};

TEST_P(GameOverPanelTest, TheLivesCountDownThenTheRightButtonsShow) {
    store().SetInt("Lives", GetParam().storedLives);
    StartPlaying();
    lm().KillPlayer();
    // The panel opens on the 60th frame after the death, so 59 frames are one too few.
    Run(59);
    EXPECT_FALSE(Obj("Gameover").activeSelf());
    Run(1);
    ASSERT_TRUE(Obj("Gameover").activeSelf());
    EXPECT_EQ(Text("Gameover/Panel/Lives"), GetParam().before);
    EXPECT_FALSE(Obj("Gameover/Panel/Buttons").activeSelf());
    RunSeconds(1);
    EXPECT_EQ(Text("Gameover/Panel/Lives"), GetParam().after);
    EXPECT_EQ(Obj("Gameover/Panel/Buttons").activeSelf(), GetParam().buttons);
    EXPECT_EQ(Obj("Gameover/Panel/StartOver").activeSelf(), !GetParam().buttons);
}

INSTANTIATE_TEST_SUITE_P(Lives, GameOverPanelTest,
                         ::testing::Values(GameOverCase{3, "03", "02", true},
                                           GameOverCase{1, "01", "00", false}));

TEST_F(MenuTest, NextIsOfferedOnGameOverOnlyWhenTheNextLevelIsOpen) {
    // The number is the highest open level of world 1. The fixture is level 01-01, so with 1 the
    // next level is still closed and with 2 it is open.
    store().SetInt("WorldUnlocked1", 1);
    StartPlaying();
    lm().KillPlayer();
    RunSeconds(1.1);
    EXPECT_FALSE(Obj("Gameover/Panel/Buttons/Next").activeSelf());
    store().SetInt("WorldUnlocked1", 2);
    gm().GotoCheckPoint();
    lm().KillPlayer();
    // Closing and opening the panel makes it choose its buttons again at once, without waiting out
    // the delay after the second death.
    Obj("Gameover").SetActive(false);
    Obj("Gameover").SetActive(true);
    EXPECT_TRUE(Obj("Gameover/Panel/Buttons/Next").activeSelf());
}

TEST_F(MenuTest, TheFinishTallyTurnsSecondsIntoDisplayedPointsOnly) {
    StartPlaying();
    gm().AddPoint(1200);
    // Five seconds left must give five steps: the score shown goes from 1200 up to 1205 while the
    // time falls to 000. The stored points stay at 1200, as the last check shows.
    lm().currentTimer = 5;
    gm().GameFinish();
    Run(120);
    ASSERT_TRUE(Obj("GameFinish").activeSelf());
    std::vector<std::string> scores, times;
    for (int i = 0; i < 12; ++i) {
        std::string before = Text("GameFinish/Panel/Score");
        Run(1);
        // Only changes of the score are recorded, so the test does not depend on how many frames
        // lie between two steps.
        if (Text("GameFinish/Panel/Score") != before) {
            scores.push_back(Text("GameFinish/Panel/Score"));
            times.push_back(Text("GameFinish/Panel/Time"));
        }
    }
    std::vector<std::string> expectScores = {"0001201", "0001202", "0001203", "0001204", "0001205"};
    std::vector<std::string> expectTimes = {"004", "003", "002", "001", "000"};
    EXPECT_EQ(scores, expectScores);
    EXPECT_EQ(times, expectTimes);
    EXPECT_TRUE(Obj("GameFinish/Panel/Buttons").activeSelf());
    EXPECT_EQ(store().GetInt("Points", -1), 1200);
}

// A time scale of 0 stops the game's time but not the frames, so the tap on Resume still reaches
// its button.
TEST_F(MenuTest, TappingThePauseButtonPausesAndResumeContinues) {
    StartPlaying();
    Tap("GUI/Pause Button");
    EXPECT_EQ(engine->time().timeScale, 0);
    ASSERT_TRUE(Obj("GamePause").activeSelf());
    Tap("GamePause/Panel/Resume");
    EXPECT_EQ(engine->time().timeScale, 1);
    EXPECT_FALSE(Obj("GamePause").activeSelf());
}

TEST_F(MenuTest, TouchControlsShowOnTouchAndHoldMovesThePlayer) {
    StartPlaying();
    EXPECT_FALSE(Obj("GUI/Controls/Pad").activeSelf()) << "hidden while keys are used";
    InputFrame click;  // a mouse on a desktop
    click.pointer.push_back({PointerEvent::Type::Down, 0, 240, 135});
    click.pointer.push_back({PointerEvent::Type::Up, 0, 240, 135});
    engine->Frame(click);
    engine->Frame();
    EXPECT_FALSE(Obj("GUI/Controls/Pad").activeSelf()) << "a mouse click shows no touch pad";
    InputFrame touch;
    // The last field marks a finger; the mouse events above leave it out. That flag decides
    // whether the touch pad appears.
    touch.pointer.push_back({PointerEvent::Type::Down, 13, 240, 135, true});
    touch.pointer.push_back({PointerEvent::Type::Up, 13, 240, 135, true});
    engine->Frame(touch);
    // One more frame, so that the controls can react to the input of the frame before.
    engine->Frame();
    ASSERT_TRUE(Obj("GUI/Controls/Pad").activeSelf()) << "a finger shows it";
    EXPECT_TRUE(Obj("GUI/Controls/Pad/Shoot").activeSelf()) << "skill shots left";
    Vec2 c = ScreenRectOf(Obj("GUI/Controls/Pad/Left")).center();
    InputFrame down;
    down.pointer.push_back({PointerEvent::Type::Down, 11, c.x, 270 - c.y, true});
    engine->Frame(down);
    EXPECT_EQ(player().input.x, -1);
    float x0 = player().transform().position().x;
    Run(30);
    EXPECT_LT(player().transform().position().x, x0 - 0.5f);
    InputFrame up;
    // The same pointer id, 11, ties this release to the press, although it happens 200 units to
    // the right of the button.
    up.pointer.push_back({PointerEvent::Type::Up, 11, c.x + 200, 270 - c.y, true});  // elsewhere
    engine->Frame(up);
    EXPECT_EQ(player().input.x, 0) << "a release always stops the move";
    gm().Bullet = 0;
    Run(2);
    EXPECT_FALSE(Obj("GUI/Controls/Pad/Shoot").activeSelf()) << "no skill shots: no shoot button";
    InputFrame key;
    key.Press(Action::Right);
    engine->Frame(key);
    Run(1);
    EXPECT_FALSE(Obj("GUI/Controls/Pad").activeSelf()) << "keys hide the touch controls again";
}

TEST_F(MenuTest, EscapePausesOnlyWhilePlaying) {
    Load();
    InputFrame esc;  // Escape, as the window reports it under the default bindings
    esc.Press(Key::Escape);
    // The frame is built by hand and passes through no key bindings, so the action has to be
    // pressed along with the key.
    esc.Press(Action::Pause);
    engine->Frame(esc);
    EXPECT_EQ(engine->time().timeScale, 1) << "not during the start screen";
    Run(121);
    engine->Frame(esc);
    EXPECT_EQ(engine->time().timeScale, 0);
    // The same frame is sent again: in play each Escape switches between paused and running, so
    // the time scale goes to 0 and back to 1.
    engine->Frame(esc);
    EXPECT_EQ(engine->time().timeScale, 1);
}

TEST_F(MenuTest, KeyboardSelectsAndClicksButtons) {
    StartPlaying();
    MenuManager::Instance(*engine)->Pause();
    auto* resume = Obj("GamePause/Panel/Resume").GetComponent<UIButton>();
    EXPECT_TRUE(resume->selected()) << "the panel opens with its first button selected";
    InputFrame tab;
    tab.Press(Key::Tab);
    engine->Frame(tab);
    // An empty frame after each Tab lets the key go, so that the next Tab counts as a new press.
    engine->Frame();
    EXPECT_TRUE(Obj("GamePause/Panel/Options").GetComponent<UIButton>()->selected());
    for (int i = 0; i < 3; ++i) {  // round the four buttons
        engine->Frame(tab);
        engine->Frame();
    }
    ASSERT_TRUE(resume->selected());
    InputFrame enter;
    enter.Press(Key::Enter);
    engine->Frame(enter);
    EXPECT_EQ(engine->time().timeScale, 1);
}

TEST_F(MenuTest, HomeShowsTheLoadingScreenAndReachesTheMenuScene) {
    StartPlaying();
    // The loading screen is up as soon as the call returns, while the scene itself changes only in
    // the frames that follow.
    MenuManager::Instance(*engine)->HomeScene();
    EXPECT_TRUE(Obj("LoadingScreen").activeSelf());
    Run(2);
    EXPECT_EQ(engine->currentScene().name, "MainMenu");
    EXPECT_EQ(ErrorCount(), 0);
    // The account object came along: one of it, the level's copy not made again.
    EXPECT_EQ(engine->FindAllWithTag("Firebase").size(), 1u);
}

}  // namespace
}  // namespace kelp::testing
