/*
 * Adds the sandbox purchase dialog to the registry it is given.
 */
#include "game/purchases/purchases_types.h"

#include "game/purchases/sandbox_purchase_dialog.h"

namespace kelp {

void RegisterPurchaseTypes(Registry& r) {
    SandboxPurchaseDialog::Register(r);
}

}  // namespace kelp
