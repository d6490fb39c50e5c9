/*
 * Copies the stored username into a label once, in Start; a name stored later is not picked up
 * until Start runs again.
 */
#include "game/menus/check_username.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/widgets.h"
#include "game/flow/global_value.h"

namespace kelp {

void CheckUsername::Start() {
    KeyValueStore& store = LocalStore(engine());
    // Without the key the label is left alone, whereas a stored empty name does replace its text.
    if (!playerNameText || !store.HasKey(GlobalValue::Username)) return;
    const std::string name = store.GetString(GlobalValue::Username);
    if (playerNameText->text != name) playerNameText->text = name;
}

void CheckUsername::Register(Registry& r) {
    r.Register<CheckUsername>("CheckUsername")
        .field("playerNameText", &CheckUsername::playerNameText);
}

}  // namespace kelp
