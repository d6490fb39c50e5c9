/*
 * Puts a title and a subtitle on the home scene's notice panel and shows it; ShowLimitReached is
 * the same call with fixed words.
 */
#include "game/menus/menu_notice.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/widgets.h"
#include "game/menus/main_menu_home_scene.h"

namespace kelp {

bool ShowMenuNotice(Engine& engine, const char* title, const char* subtitle) {
    MainMenuHomeScene* home = MainMenuHomeScene::Instance(engine);
    GameObject* panel = home ? home->notifPanel.get() : nullptr;
    if (!panel) {
        log::Error("Scene data error: no notice panel (MainMenuHomeScene.notifPanel) to say \"{}\"",
                   title);
        return false;
    }
    panel->SetActive(true);
    // The texts are found by path, so renaming a child in the scene loses its line, though the
    // panel still shows and the result is still true.
    GameObject* t = panel->FindChild("Panel/Title");
    GameObject* s = panel->FindChild("Panel/Subtitle");
    if (UIText* text = t ? TextOf(*t) : nullptr) text->text = title;
    if (UIText* text = s ? TextOf(*s) : nullptr) text->text = subtitle;
    return true;
}

bool ShowLimitReached(Engine& engine) {
    // 2147483647 is the largest value a signed 32-bit integer holds.
    log::Info("Refused: the balance would pass 2147483647");
    return ShowMenuNotice(engine, "LIMIT REACHED", "You cannot hold more.");
}

}  // namespace kelp
