/*
 * Passes one registry to the Register function of each menu component listed here, so that a
 * single call makes them all known.
 */
#include "game/menus/menus_types.h"

#include "game/menus/check_internet.h"
#include "game/menus/check_username.h"
#include "game/menus/developer_tools.h"
#include "game/menus/main_menu_helper.h"
#include "game/menus/main_menu_home_scene.h"
#include "game/menus/main_menu_level.h"
#include "game/menus/main_menu_start_menu.h"
#include "game/menus/main_menu_world.h"
#include "game/menus/not_enough_coins.h"
#include "game/menus/reset_data.h"

namespace kelp {

// The components' fields and operations are named in their own Register functions; a new component
// added to this group needs its include and its call here.
void RegisterMenuTypes(Registry& r) {
    MainMenuHomeScene::Register(r);
    MainMenu_StartMenu::Register(r);
    MainMenu_World::Register(r);
    MainMenu_Level::Register(r);
    MainMenuHelper::Register(r);
    NotEnoughCoins::Register(r);
    CheckInternet::Register(r);
    ResetData::Register(r);
    CheckUsername::Register(r);
    DeveloperTools::Register(r);
}

}  // namespace kelp
