#pragma once
// The shop's marketplace link: opens the configured address (settings links.marketplace) in
// the player's browser.
#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class S_InventoryScript : public Component {
  public:
    void GoToMarketplace();
    static void Register(Registry& r);
};

}  // namespace kelp
