/*
 * Moves between the menu's panels by setting objects active or inactive, with no record of a
 * current panel: each method switches just the panels it names and leaves the rest as they were.
 * Awake registers the instance; Start sets the opening state, then links the account object to
 * this scene. The top-up methods touch only their own panels and play no click, while successful
 * navigation ends with one.
 */
#include "game/menus/main_menu_home_scene.h"

#include <string>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/widgets.h"
#include "game/accounts/auth_manager.h"
#include "game/accounts/ui_manager.h"
#include "game/flow/sound_manager.h"

namespace kelp {
namespace {

void Show(const Ref<GameObject>& panel, bool on) {
    if (panel) panel->SetActive(on);
}

}  // namespace

MainMenuHomeScene* MainMenuHomeScene::Instance(Engine& engine) {
    return engine.Instance<MainMenuHomeScene>();
}

void MainMenuHomeScene::Awake() {
    // Paired with SignOut in OnDestroy, so that the Instance lookup does not go on naming a
    // destroyed component.
    engine().SignIn(this);
    soundManager = SoundManager::Instance(engine());
}

void MainMenuHomeScene::OnDestroy() {
    engine().SignOut(this);
}

void MainMenuHomeScene::Start() {
    Show(StartMenu, true);
    // Shown once, the loading screen signs in and hides itself until a scene change needs it.
    Show(LoadingScreen, true);
    Show(WorldsChoose, false);
    Show(LevelsChoose, false);
    Show(CharacterChoose, false);
    Show(kelpBucksTopupPanel, false);
    Show(notifPanel, false);

    GameObject* account = engine().FindWithTag("Firebase");
    // The panels are already set by now, so the menu still opens without an account object; both
    // manager pointers just stay null.
    if (!account) {
        log::Error("Level data error: no object tagged \"Firebase\" in the menu scene");
        return;
    }
    uiManager = account->GetComponent<UIManager>();
    authManager = account->GetComponent<AuthManager>();
    // The account object outlives this scene: point it at this scene's panel and label.
    if (uiManager) uiManager->userDataUI = engine().FindWithTag("StartMenu");
    if (authManager) {
        GameObject* name = engine().FindWithTag("PlayerName");
        // A missing label stores null rather than leaving the old value, because the pointer could
        // still name a label of an earlier menu scene.
        authManager->usernameField = name ? TextOf(*name) : nullptr;
    }
}

void MainMenuHomeScene::PlayClick() {
    if (soundManager) SoundManager::PlaySfx(engine(), soundManager->soundClick);
}

// Worlds count from 1 and the groups from 0: with 3 groups, world 3 shows element 2, while worlds
// 0 and 4 are logged and leave the panels as they are. StartMenu is not touched, so it must be
// hidden beforehand, as OpenWorldChoose does.
void MainMenuHomeScene::OpenWorld(int world) {
    const int count = static_cast<int>(WorldLevel.size());
    if (world < 1 || world > count) {
        log::Error("Level data error: MainMenuHomeScene.WorldLevel has {} entries, no world {}",
                   count, world);
        return;
    }
    Show(WorldsChoose, false);
    // The world's group first: the panel selects its first button as it is shown, and that
    // must be one of this world's.
    for (int i = 0; i < count; ++i) Show(WorldLevel[i], i == world - 1);
    Show(LevelsChoose, true);
    PlayClick();
}

// Also serves as the way back from a level group, hence the hiding of LevelsChoose. The single
// world groups keep their state until OpenWorld sets them all again.
void MainMenuHomeScene::OpenWorldChoose() {
    Show(StartMenu, false);
    Show(WorldsChoose, true);
    Show(LevelsChoose, false);
    PlayClick();
}

void MainMenuHomeScene::OpenStartMenu() {
    Show(StartMenu, true);
    Show(WorldsChoose, false);
    Show(CharacterChoose, false);
    // Home from a level panel: without this the level group would stay over the start menu.
    Show(LevelsChoose, false);
    PlayClick();
}

void MainMenuHomeScene::OpenTopupKelpBucks() {
    Show(kelpBucksTopupPanel, true);
}

void MainMenuHomeScene::CloseTopupKelpBucks() {
    Show(kelpBucksTopupPanel, false);
}

// The paths are looked up from notifPanel. A missing label is logged and skipped, so the other
// text is still set.
void MainMenuHomeScene::SetNotifTexts(const char* title, const char* subtitle) {
    if (!notifPanel) {
        log::Error("Level data error: MainMenuHomeScene.notifPanel is not set");
        return;
    }
    for (auto [child, text] :
         {std::pair{"Panel/Title", title}, std::pair{"Panel/Subtitle", subtitle}}) {
        GameObject* o = notifPanel->FindChild(child);
        UIText* label = o ? o->GetComponent<UIText>() : nullptr;
        if (!label) {
            log::Error("Level data error: the top-up result panel has no text \"{}\"", child);
            continue;
        }
        label->text = text;
    }
}

// Display only, no balance changes here: a rewardQty of 50 reads "YOU GOT 50 KELP BUCKS!". The
// title string lives to the end of the method, which keeps the pointer handed on valid.
void MainMenuHomeScene::OpenSuccessfulTopupPanel(int rewardQty) {
    Show(notifPanel, true);
    const std::string title = "YOU GOT " + std::to_string(rewardQty) + " KELP BUCKS!";
    SetNotifTexts(title.c_str(), "Thanks for purchasing!");
}

// Uses the same panel and labels as the success case, so both texts must be set each time or the
// previous result would remain.
void MainMenuHomeScene::OpenFailedTopupPanel() {
    Show(notifPanel, true);
    SetNotifTexts("PURCHASE CANCELLED", "Transaction Failed!");
}

void MainMenuHomeScene::CloseTopupPanel() {
    Show(notifPanel, false);
}

// Opens over whatever is showing, since nothing is hidden here; OpenStartMenu is the method that
// closes it.
void MainMenuHomeScene::OpenCharacterChoose() {
    Show(CharacterChoose, true);
    PlayClick();
}

void MainMenuHomeScene::Register(Registry& r) {
    r.Register<MainMenuHomeScene>("MainMenuHomeScene")
        .field("StartMenu", &MainMenuHomeScene::StartMenu)
        .field("WorldsChoose", &MainMenuHomeScene::WorldsChoose)
        .field("LoadingScreen", &MainMenuHomeScene::LoadingScreen)
        .field("LevelsChoose", &MainMenuHomeScene::LevelsChoose)
        .field("CharacterChoose", &MainMenuHomeScene::CharacterChoose)
        .field("kelpBucksTopupPanel", &MainMenuHomeScene::kelpBucksTopupPanel)
        .field("notifPanel", &MainMenuHomeScene::notifPanel)
        .field("WorldLevel", &MainMenuHomeScene::WorldLevel)
        .op("OpenWorld", &MainMenuHomeScene::OpenWorld)
        .op("OpenWorldChoose", &MainMenuHomeScene::OpenWorldChoose)
        .op("OpenStartMenu", &MainMenuHomeScene::OpenStartMenu)
        .op("OpenTopupKelpBucks", &MainMenuHomeScene::OpenTopupKelpBucks)
        .op("CloseTopupKelpBucks", &MainMenuHomeScene::CloseTopupKelpBucks)
        .op("OpenSuccessfulTopupPanel", &MainMenuHomeScene::OpenSuccessfulTopupPanel)
        .op("OpenFailedTopupPanel", &MainMenuHomeScene::OpenFailedTopupPanel)
        .op("CloseTopupPanel", &MainMenuHomeScene::CloseTopupPanel)
        .op("OpenCharacterChoose", &MainMenuHomeScene::OpenCharacterChoose);
}

}  // namespace kelp
