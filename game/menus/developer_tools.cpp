/*
 * Awake reads the setting a single time, so turning it on later builds nothing until the component
 * wakes again.
 */
#include "game/menus/developer_tools.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "game/flow/game_settings.h"

namespace kelp {

void DeveloperTools::Awake() {
    if (!GameSettings::Of(engine()).DeveloperToolsOn()) return;
    // Tested after the setting, so a scene without the template logs this error only while the
    // tools are on.
    if (!section) {
        log::Error("Level data error: DeveloperTools.section is not set");
        return;
    }
    built_ = engine().Spawn(section, transform().position(), 0, &gameObject());
    if (built_) log::Info("Developer tools on");
}

void DeveloperTools::Register(Registry& r) {
    r.Register<DeveloperTools>("DeveloperTools").field("section", &DeveloperTools::section);
}

}  // namespace kelp
