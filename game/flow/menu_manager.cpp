/*
 * Moves the level's overlay from the start screen through play and pause to the end panels by
 * switching whole panel objects on and off. Start runs a timed intro that ends by showing the HUD
 * and starting the game through the GameManager. A time scale of 0 is the mark of a pause: Update
 * and Pause read it, and the actions that load a scene first set it back to 1. The end panels
 * appear after a delay, from routines that hide the HUD first.
 */
#include "game/flow/menu_manager.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/animator.h"
#include "engine/ui/event_system.h"
#include "game/flow/game_manager.h"
#include "game/flow/global_value.h"
#include "game/flow/level_manager.h"
#include "game/flow/loading_sreen.h"
#include "game/flow/sound_manager.h"

namespace kelp {

MenuManager* MenuManager::Instance(Engine& engine) {
    return engine.Instance<MenuManager>();
}

// Skips a panel that is not set, so callers can switch panels without checking each one.
void MenuManager::Show(const Ref<GameObject>& panel, bool on) {
    if (GameObject* p = panel.get()) p->SetActive(on);
}

void MenuManager::PlayClick() {
    if (SoundManager::Instance(engine()))
        SoundManager::PlaySfx(engine(), SoundManager::Instance(engine())->soundClick);
}

void MenuManager::Awake() {
    engine().SignIn(this);
    struct Named {
        const Ref<GameObject>& panel;
        const char* name;
    };
    // A missing panel is reported by its field name but does not stop the level: the rest of Awake
    // still runs and the other panels keep working.
    for (const Named& n : {Named{Startmenu, "Startmenu"}, Named{GUI, "GUI"},
                           Named{Gameover, "Gameover"}, Named{GameFinish, "GameFinish"},
                           Named{GamePause, "GamePause"}, Named{LoadingScreen, "LoadingScreen"}})
        if (!n.panel) log::Error("Level data error: MenuManager.{} is not set", n.name);
    Show(Startmenu, true);
    Show(GUI, false);
    Show(Gameover, false);
    Show(GameFinish, false);
    Show(GamePause, false);
    // Switching the loading screen on lets it register itself and hide again at once.
    Show(LoadingScreen, true);
}

void MenuManager::OnDestroy() {
    engine().SignOut(this);
}

void MenuManager::Start() {
    StartRoutine(StartGame(2.0f));
}

void MenuManager::Update() {
    // The key counts only while the state is Playing, so it cannot open the pause panel during the
    // intro before the game has started, or after play has ended.
    if (!engine().input().Pressed(Action::Pause) || !GameManager::Instance(engine()) ||
        GameManager::Instance(engine())->State != GameManager::GameState::Playing)
        return;
    // A shown panel with a back button (the pause panel's Resume, the options' Back) goes back
    // itself; pausing here too would undo it.
    if (UIEventSystem* events = UIEventSystem::Instance(engine()); events && events->TakesBack())
        return;
    // Paused, the key resumes from the pause panel only: over the options it does nothing (there,
    // while a line waits for a key, the Back button is off and Escape cancels the rebinding).
    GameObject* pausePanel = GamePause.get();
    if (engine().time().timeScale == 0 && !(pausePanel && pausePanel->activeSelf())) return;
    Pause();
}

Routine MenuManager::StartGame(float time) {
    co_await WaitSeconds{time - 0.5f};
    if (GameObject* s = Startmenu.get())
        if (auto* a = s->GetComponent<Animator>()) a->SetTrigger("play");
    co_await WaitSeconds{0.5f};
    Show(Startmenu, false);
    Show(GUI, true);
    // Comes last, so the game starts only once the start screen is gone and the HUD is up.
    if (GameManager::Instance(engine())) GameManager::Instance(engine())->StartGame();
}

// Toggles by the time scale rather than by a flag of its own, so one action serves both to pause
// and to resume. Code that sets the scale to 0 for another reason would make the next call resume.
void MenuManager::Pause() {
    PlayClick();
    GameTime& t = engine().time();
    if (t.timeScale == 0) {
        Show(GamePause, false);
        Show(GUI, true);
        t.timeScale = 1;
    } else {
        Show(GamePause, true);
        Show(GUI, false);
        t.timeScale = 0;
    }
}

void MenuManager::GotoCheckPoint() {
    PlayClick();
    Show(GUI, true);
    Show(Gameover, false);
    // In the last level of a world there is no return to a checkpoint: the whole scene is loaded
    // again and the progress held in it starts afresh.
    if (LevelManager::Instance(engine()) && LevelManager::Instance(engine())->isLastLevelOfWorld) {
        RestartGame();
    } else if (GameManager::Instance(engine())) {
        GameManager::Instance(engine())->GotoCheckPoint();
    }
}

void MenuManager::RestartGame() {
    // The action may come from the pause panel, where Pause has left the time scale at 0.
    engine().time().timeScale = 1;
    PlayClick();
    LoadingSreen::Show(engine());
    engine().LoadSceneAsync(engine().currentScene().buildIndex);
}

void MenuManager::NextLevel() {
    engine().time().timeScale = 1;
    PlayClick();
    std::string next =
        LevelManager::Instance(engine()) ? LevelManager::Instance(engine())->nextLevelName : "";
    // Checked before the loading screen and the level number are touched, so a level with no
    // successor neither stays covered by the loading screen nor leaves levelPlaying one too high.
    if (next.empty()) {
        log::Error("Level data error: LevelManager.nextLevelName is not set");
        return;
    }
    LoadingSreen::Show(engine());
    // The next level of the world is the one after this one.
    GlobalValue::Of(engine()).levelPlaying += 1;
    engine().LoadSceneAsync(next);
}

void MenuManager::HomeScene() {
    PlayClick();
    engine().time().timeScale = 1;
    LoadingSreen::Show(engine());
    engine().LoadSceneAsync("MainMenu");
}

void MenuManager::Gamefinish() {
    StartRoutine(GamefinishCo(2.0f));
}

// Hides the HUD before the wait, so the closing moments of the level are seen without any overlay
// until the finish panel comes up.
Routine MenuManager::GamefinishCo(float time) {
    Show(GUI, false);
    co_await WaitSeconds{time};
    Show(GameFinish, true);
}

void MenuManager::GameOver() {
    StartRoutine(GameOverCo(1.0f));
}

// Works like GamefinishCo, but GameOver passes a wait of 1 second instead of 2.
Routine MenuManager::GameOverCo(float time) {
    Show(GUI, false);
    co_await WaitSeconds{time};
    Show(Gameover, true);
}

// Gamefinish and GameOver are left out of the ops, which hold just the actions meant for buttons.
void MenuManager::Register(Registry& r) {
    r.Register<MenuManager>("MenuManager")
        .field("Startmenu", &MenuManager::Startmenu)
        .field("GUI", &MenuManager::GUI)
        .field("Gameover", &MenuManager::Gameover)
        .field("GameFinish", &MenuManager::GameFinish)
        .field("GamePause", &MenuManager::GamePause)
        .field("LoadingScreen", &MenuManager::LoadingScreen)
        .op("Pause", &MenuManager::Pause)
        .op("GotoCheckPoint", &MenuManager::GotoCheckPoint)
        .op("RestartGame", &MenuManager::RestartGame)
        .op("NextLevel", &MenuManager::NextLevel)
        .op("HomeScene", &MenuManager::HomeScene);
}

}  // namespace kelp
