/*
 * Signs the loading screen in with the engine and then hides it, so that Show can later find the
 * hidden object and switch it on; without one, Show just logs a warning.
 */
#include "game/flow/loading_sreen.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace kelp {

LoadingSreen* LoadingSreen::Instance(Engine& engine) {
    return engine.Instance<LoadingSreen>();
}

void LoadingSreen::Awake() {
    engine().SignIn(this);
    gameObject().SetActive(false);
}

void LoadingSreen::OnDestroy() {
    engine().SignOut(this);
}

void LoadingSreen::Show(Engine& engine) {
    LoadingSreen* screen = Instance(engine);
    if (!screen) {
        log::Warn("No loading screen in this scene");
        return;
    }
    screen->gameObject().SetActive(true);
}

}  // namespace kelp
