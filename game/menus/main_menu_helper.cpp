/*
 * Switches one panel object, hidden at Start whatever state the scene gave it and then driven by
 * the two ops. With Helper unset, all three methods do nothing.
 */
#include "game/menus/main_menu_helper.h"

#include "engine/core/game_object.h"

namespace kelp {

void MainMenuHelper::Start() {
    if (Helper) Helper->SetActive(false);
}

void MainMenuHelper::ShowHelper() {
    if (Helper) Helper->SetActive(true);
}

void MainMenuHelper::HideHelper() {
    if (Helper) Helper->SetActive(false);
}

void MainMenuHelper::Register(Registry& r) {
    r.Register<MainMenuHelper>("MainMenuHelper")
        .field("Helper", &MainMenuHelper::Helper)
        .op("ShowHelper", &MainMenuHelper::ShowHelper)
        .op("HideHelper", &MainMenuHelper::HideHelper);
}

}  // namespace kelp
