/*
 * Takes the marketplace address from the game settings and hands it to the URL opener service,
 * then logs the outcome.
 */
#include "game/menus/s_inventory_script.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/flow/game_context.h"
#include "game/flow/game_settings.h"

namespace kelp {

void S_InventoryScript::GoToMarketplace() {
    const std::string& address = GameSettings::Of(engine()).shop.marketplaceLink;
    // Open tells success by its return value; this string carries the reason into the error line.
    // A failure changes nothing else in the game.
    std::string error;
    if (Services(engine()).urlOpener->Open(address, error))
        log::Info("Opened the marketplace: {}", address);
    else
        log::Error("Cannot open the marketplace: {}", error);
}

void S_InventoryScript::Register(Registry& r) {
    r.Register<S_InventoryScript>("S_InventoryScript")
        .op("GoToMarketplace", &S_InventoryScript::GoToMarketplace);
}

}  // namespace kelp
