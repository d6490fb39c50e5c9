/*
 * Shows and hides one panel, with a single component serving as the engine's instance.
 */
#include "game/menus/open_topup.h"

#include "engine/core/engine.h"

namespace kelp {

OpenTopup* OpenTopup::Instance(Engine& engine) {
    return engine.Instance<OpenTopup>();
}

void OpenTopup::Awake() {
    // The first to wake is kept: a later OpenTopup does not replace it, but still works its own
    // TopupPanel.
    if (!Instance(engine())) {
        engine().SignIn(this);
        signedIn_ = true;
    }
}

void OpenTopup::OnDestroy() {
    // Only the one that signed in signs out, so destroying a duplicate leaves the instance in
    // place.
    if (signedIn_) engine().SignOut(this);
}

void OpenTopup::Start() {
    Close();
}

void OpenTopup::ShowUp() {
    if (GameObject* p = TopupPanel.get()) p->SetActive(true);
}

void OpenTopup::Close() {
    if (GameObject* p = TopupPanel.get()) p->SetActive(false);
}

void OpenTopup::Register(Registry& r) {
    r.Register<OpenTopup>("OpenTopup")
        .field("TopupPanel", &OpenTopup::TopupPanel)
        .op("ShowUp", &OpenTopup::ShowUp)
        .op("Close", &OpenTopup::Close);
}

}  // namespace kelp
