#pragma once
// The menu scene's home controller: which of its panels is shown (start menu, world choice,
// level choice, shop, top-up and its result), and the account object re-pointed at this
// scene's own signed-in panel and name label.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class AuthManager;
class SoundManager;
class UIManager;

class MainMenuHomeScene : public Component {
  public:
    /// The MainMenuHomeScene of the game running in `engine`, or null.
    static MainMenuHomeScene* Instance(Engine& engine);

    Ref<GameObject> StartMenu;
    Ref<GameObject> WorldsChoose;
    Ref<GameObject> LoadingScreen;
    Ref<GameObject> LevelsChoose;
    Ref<GameObject> CharacterChoose;
    Ref<GameObject> kelpBucksTopupPanel;
    /// Holds a child "Panel" with the texts "Title" and "Subtitle".
    Ref<GameObject> notifPanel;
    /// One level group per world: element i for world i + 1.
    std::vector<Ref<GameObject>> WorldLevel;
    SoundManager* soundManager = nullptr;
    UIManager* uiManager = nullptr;
    AuthManager* authManager = nullptr;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void OpenWorld(int world);
    void OpenWorldChoose();
    void OpenStartMenu();
    void OpenTopupKelpBucks();
    void CloseTopupKelpBucks();
    void OpenSuccessfulTopupPanel(int rewardQty);
    void OpenFailedTopupPanel();
    void CloseTopupPanel();
    void OpenCharacterChoose();

    static void Register(Registry& r);

  private:
    void PlayClick();
    void SetNotifTexts(const char* title, const char* subtitle);
};

}  // namespace kelp
