/*
 * Shows and hides one panel, and makes itself reachable through the engine so that callers need no
 * reference to it. Awake signs the component in, Instance looks it up, and OnDestroy signs it out.
 */
#include "game/menus/not_enough_coins.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace kelp {

NotEnoughCoins* NotEnoughCoins::Instance(Engine& engine) {
    return engine.Instance<NotEnoughCoins>();
}

void NotEnoughCoins::Awake() {
    engine().SignIn(this);
}

void NotEnoughCoins::OnDestroy() {
    engine().SignOut(this);
}

void NotEnoughCoins::Start() {
    if (!Panel) {
        log::Error("Level data error: NotEnoughCoins.Panel is not set");
        return;
    }
    // Hides the panel however the scene left it, so a ShowUp made before Start does not last.
    Panel->SetActive(false);
}

void NotEnoughCoins::ShowUp() {
    if (Panel) Panel->SetActive(true);
}

void NotEnoughCoins::Close() {
    if (Panel) Panel->SetActive(false);
}

void NotEnoughCoins::Register(Registry& r) {
    r.Register<NotEnoughCoins>("NotEnoughCoins")
        .field("Panel", &NotEnoughCoins::Panel)
        .op("ShowUp", &NotEnoughCoins::ShowUp)
        .op("Close", &NotEnoughCoins::Close);
}

}  // namespace kelp
