/*
 * Mirrors the local store's write problem in a label. Start shows the state at once; Update then
 * counts down and calls Show again each time checkEvery seconds have run out.
 */
#include "game/flow/save_warning.h"

#include "engine/core/engine.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/widgets.h"

namespace kelp {

void SaveWarning::Start() {
    if (!message) message = GetComponent<UIText>();
    Show();
}

void SaveWarning::Update() {
    // Unscaled: the warning keeps its word while the game is paused.
    nextCheck_ -= engine().time().unscaledDeltaTime;
    if (nextCheck_ > 0) return;
    Show();
}

void SaveWarning::Show() {
    nextCheck_ = checkEvery;
    UIText* text = message.get();
    // The countdown has already restarted, so a missing label is retried once per interval.
    if (!text) return;
    const std::string problem = LocalStore(engine()).WriteProblem();
    text->text = problem.empty() ? std::string() : "Progress cannot be saved: " + problem;
}

void SaveWarning::Register(Registry& r) {
    r.Register<SaveWarning>("SaveWarning")
        .field("message", &SaveWarning::message)
        .field("checkEvery", &SaveWarning::checkEvery);
}

}  // namespace kelp
