/*
 * Decides at each enable whether the level can be played and draws the button to match; a tap then
 * records the world and level and starts the load. LoadScene tests just that the scene exists, so
 * the progress lock rests on the button's interactable flag.
 */
#include "game/menus/main_menu_level.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/button.h"
#include "engine/ui/widgets.h"
#include "game/flow/global_value.h"
#include "game/flow/loading_sreen.h"

namespace kelp {

void MainMenu_Level::OnEnable() {
    KeyValueStore& store = LocalStore(engine());
    const std::string first = GlobalValue::Key(GlobalValue::WorldUnlocked, 1);
    // Written before the read below, so that on a fresh store level 1 of world 1 is open at once.
    // Other worlds read 0 until progress is stored, which locks their levels from 1 up.
    if (!store.HasKey(first)) store.SetInt(first, 1);
    const int highest = store.GetInt(GlobalValue::Key(GlobalValue::WorldUnlocked, worldNumber), 0);
    // A level whose scene is not in the game yet stays locked: loading it would leave the
    // loading screen up for good.
    playable_ = highest >= levelNumber && engine().scenes().Find(loadscene) != nullptr;
    if (TextLevel) {
        TextLevel->gameObject().SetActive(playable_);
        if (playable_) TextLevel->text = std::to_string(levelNumber);
    }
    if (Locked) Locked->SetActive(!playable_);
    if (UIButton* button = gameObject().GetComponent<UIButton>()) button->interactable = playable_;
}

void MainMenu_Level::LoadScene() {
    if (!engine().scenes().Find(loadscene)) {
        log::Error("Level data error: level {}-{} names scene \"{}\", which the game does not have",
                   worldNumber, levelNumber, loadscene);
        return;
    }
    GlobalValue& values = GlobalValue::Of(engine());
    // Set before the load is started, so the new scene can already read which level is being
    // played.
    values.worldPlaying = worldNumber;
    values.levelPlaying = levelNumber;
    LoadingSreen::Show(engine());
    engine().LoadSceneAsync(loadscene);
}

void MainMenu_Level::Register(Registry& r) {
    r.Register<MainMenu_Level>("MainMenu_Level")
        .field("worldNumber", &MainMenu_Level::worldNumber)
        .field("levelNumber", &MainMenu_Level::levelNumber)
        .field("loadscene", &MainMenu_Level::loadscene)
        .field("TextLevel", &MainMenu_Level::TextLevel)
        .field("Locked", &MainMenu_Level::Locked)
        .op("LoadScene", &MainMenu_Level::LoadScene);
}

}  // namespace kelp
