#pragma once
// The level's overlay: switches between the start screen, HUD, pause, game-over, finish and
// loading panels, and offers the actions that the panels' buttons trigger.
#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"

namespace kelp {

class MenuManager : public Component {
  public:
    /// The MenuManager of the game running in `engine`, or null.
    static MenuManager* Instance(Engine& engine);
    Ref<GameObject> Startmenu;
    Ref<GameObject> GUI;
    Ref<GameObject> Gameover;
    Ref<GameObject> GameFinish;
    Ref<GameObject> GamePause;
    Ref<GameObject> LoadingScreen;

    void Awake() override;
    void Start() override;
    /// Escape pauses while playing, and resumes where no shown panel goes back by itself.
    void Update() override;
    void OnDestroy() override;

    void Pause();
    void GotoCheckPoint();
    void RestartGame();
    void NextLevel();
    void HomeScene();
    void Gamefinish();
    void GameOver();
    Routine StartGame(float time);
    Routine GamefinishCo(float time);
    Routine GameOverCo(float time);

    static void Register(Registry& r);

  private:
    static void Show(const Ref<GameObject>& panel, bool on);
    void PlayClick();
};

}  // namespace kelp
