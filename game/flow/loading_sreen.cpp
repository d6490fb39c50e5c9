#include "game/flow/loading_sreen.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace kelp {

void LoadingSreen::Awake() {
    Instance = this;
    gameObject().SetActive(false);
}

void LoadingSreen::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void LoadingSreen::Show() {
    if (!Instance) {
        log::Warn("No loading screen in this scene");
        return;
    }
    Instance->gameObject().SetActive(true);
}

}  // namespace kelp
