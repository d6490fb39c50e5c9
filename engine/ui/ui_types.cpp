/*
 * Puts the UI component types into the registry the caller passes, by calling each class's own
 * static Register; a new component class needs its call added here.
 */
#include "engine/ui/ui_types.h"

#include "engine/ui/button.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input_field.h"
#include "engine/ui/ui_menu.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_toast.h"
#include "engine/ui/widgets.h"

namespace kelp {

void RegisterUiTypes(Registry& r) {
    UIRect::Register(r);
    UIPanel::Register(r);
    UIImage::Register(r);
    UIText::Register(r);
    UIButton::Register(r);
    UIEventSystem::Register(r);
    UIMenu::Register(r);
    UIToast::Register(r);
    UIInputField::Register(r);
}

}  // namespace kelp
