/*
 * Runs one backend probe as a coroutine when the scene starts and turns its result into the button
 * the player is offered. Start hides both buttons before it launches Probe, which polls once a
 * frame and then swaps the loading text for either the error with a retry button or the play
 * button. Retrying reloads the scene, so a fresh Start probes again.
 */
#include "game/menus/check_internet.h"

#include <memory>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "engine/ui/event_system.h"
#include "engine/ui/widgets.h"
#include "game/flow/game_context.h"
#include "platform/backend_probe.h"

namespace kelp {
namespace {

constexpr float kIndicatorSpeed = 20;  // degrees per second of game time

// A reference left empty in the scene is skipped.
void Show(Component* c, bool on) {
    if (c) c->gameObject().SetActive(on);
}

}  // namespace

void CheckInternet::Start() {
    Show(tryAgainButton.get(), false);
    Show(playButton.get(), false);
    StartRoutine(Probe());
}

Routine CheckInternet::Probe() {
    // The coroutine's frame owns the call, which keeps it alive across the waits below.
    std::unique_ptr<ProbeCall> call = Services(engine()).probe->Start();
    ProbeStatus status = call->Poll();
    // Waiting a frame between polls lets Update keep turning the indicator; an answer ready at the
    // first poll costs no frame.
    while (status == ProbeStatus::Waiting) {
        co_await NextFrame{};
        status = call->Poll();
    }
    Show(loadingText.get(), false);
    if (status == ProbeStatus::Failed) {
        log::Warn("The game server did not answer: {}", call->error());
        Show(connectionErrorText.get(), true);
        Show(tryAgainButton.get(), true);
    } else {
        Show(playButton.get(), true);
    }
    // The panel had nothing to select when it was shown: keys and controllers start here.
    UIButton* offered = status == ProbeStatus::Failed ? tryAgainButton.get() : playButton.get();
    if (UIEventSystem* events = UIEventSystem::Instance(engine()); events && offered)
        events->Select(offered);
}

void CheckInternet::Update() {
    // Scaling by deltaTime makes the speed independent of the frame rate: a frame of 0.05 s turns
    // it by 1 degree.
    if (_saveIndicator)
        _saveIndicator->transform().localRotation += kIndicatorSpeed * engine().time().deltaTime;
}

void CheckInternet::TryAgain() {
    engine().LoadScene(engine().currentScene().name);
}

void CheckInternet::Play(int sceneID) {
    engine().LoadSceneAsync(sceneID);
}

void CheckInternet::Register(Registry& r) {
    r.Register<CheckInternet>("CheckInternet")
        .field("loadingText", &CheckInternet::loadingText)
        .field("connectionErrorText", &CheckInternet::connectionErrorText)
        .field("tryAgainButton", &CheckInternet::tryAgainButton)
        .field("playButton", &CheckInternet::playButton)
        .field("_saveIndicator", &CheckInternet::_saveIndicator)
        .op("TryAgain", &CheckInternet::TryAgain)
        .op("Play", &CheckInternet::Play);
}

}  // namespace kelp
