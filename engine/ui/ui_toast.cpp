/*
 * Shows and hides a timed message by switching the object's children, while the object itself
 * stays active so that Update can go on counting. Post reaches the instance that Awake signed in
 * with the engine, and fails if it is missing or inactive.
 */
#include "engine/ui/ui_toast.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/widgets.h"

namespace kelp {

void UIToast::Awake() {
    engine().SignIn(this);
    SetShown(false);
}

void UIToast::OnDestroy() {
    engine().SignOut(this);
}

void UIToast::SetShown(bool on) {
    for (GameObject* c : gameObject().children())
        if (c->activeSelf() != on) c->SetActive(on);
}

void UIToast::Show(std::string message) {
    if (UIText* t = TextOf(gameObject())) t->text = std::move(message);
    left_ = duration;
    SetShown(true);
}

void UIToast::Update() {
    if (left_ <= 0) return;
    left_ -= engine().time().unscaledDeltaTime;
    // Hides once, on the frame where the count runs out; later frames return above.
    if (left_ <= 0) SetShown(false);
}

bool UIToast::Post(Engine& engine, std::string message) {
    UIToast* t = engine.Instance<UIToast>();
    if (!t || !t->isActiveAndEnabled()) return false;
    t->Show(std::move(message));
    return true;
}

void UIToast::Register(Registry& r) {
    r.Register<UIToast>("UIToast").field("duration", &UIToast::duration);
}

}  // namespace kelp
