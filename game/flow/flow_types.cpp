/*
 * Passes one registry to the Register function of each flow component in turn and keeps no state
 * of its own. A new flow component that should be registered with the others needs its header
 * included and its call added to this list.
 */
#include "game/flow/flow_types.h"

#include "game/flow/check_point.h"
#include "game/flow/controls_help.h"
#include "game/flow/game_manager.h"
#include "game/flow/level_manager.h"
#include "game/flow/loading_sreen.h"
#include "game/flow/menu_manager.h"
#include "game/flow/menu_panels.h"
#include "game/flow/options_menu.h"
#include "game/flow/save_warning.h"
#include "game/flow/sound_manager.h"

namespace kelp {

void RegisterFlowTypes(Registry& r) {
    GameManager::Register(r);
    LevelManager::Register(r);
    CheckPoint::Register(r);
    MenuManager::Register(r);
    Menu_StartScreen::Register(r);
    Menu_GUI::Register(r);
    Menu_Gameover::Register(r);
    Menu_Gamefinish::Register(r);
    OptionsMenu::Register(r);
    SaveWarning::Register(r);
    TouchControls::Register(r);
    ControlsHelp::Register(r);
    LoadingSreen::Register(r);
    SoundManager::Register(r);
}

}  // namespace kelp
