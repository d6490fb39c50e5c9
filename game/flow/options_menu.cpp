#include "game/flow/options_menu.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_output.h"
#include "engine/core/engine.h"
#include "engine/ui/event_system.h"
#include "engine/ui/widgets.h"
#include "game/flow/game_settings.h"
#include "game/flow/sound_manager.h"

namespace kelp {
namespace {

std::string Percent(float v) {
    return std::to_string(static_cast<int>(std::lround(v * 100))) + "%";
}
std::string OnOff(bool v) {
    return v ? "On" : "Off";
}
void Set(const Ref<UIText>& t, std::string s) {
    if (UIText* w = t.get()) w->text = std::move(s);
}
float Step(float v, float d) {
    return std::clamp(std::round((v + d) * 10) / 10, 0.0f, 1.0f);
}

}  // namespace

void OptionsMenu::OnEnable() {
    Refresh();
}

void OptionsMenu::Refresh() {
    const GameSettings& s = GameSettings::Of(engine());
    Set(musicText, Percent(s.musicVolume));
    Set(effectsText, Percent(s.effectsVolume));
    Set(fullscreenText, OnOff(s.fullscreen));
    Set(coyoteText, OnOff(s.coyoteTime));
    Set(bufferText, OnOff(s.jumpBuffer));
    std::string keys;
    for (const char* game : {"Left", "Right", "Space", "S", "X", "F"}) {
        auto it = s.bindings.find(game);
        std::string bound;
        if (it != s.bindings.end())
            for (auto& k : it->second) bound += (bound.empty() ? "" : "/") + k;
        static const std::map<std::string, std::string> labels = {
            {"Left", "Left"}, {"Right", "Right"}, {"Space", "Jump"},
            {"S", "Drop"},    {"X", "Melee"},     {"F", "Shoot"}};
        keys += labels.at(game) + ": " + bound + "   ";
    }
    Set(bindingsText, keys);
}

void OptionsMenu::Changed() {
    GameSettings& s = GameSettings::Of(engine());
    s.Apply(engine());
    SoundManager::ApplyUserVolumes(engine());
    GameSettings::Save(engine());
    if (SoundManager::Instance(engine()))
        SoundManager::PlaySfx(engine(), SoundManager::Instance(engine())->soundClick);
    Refresh();
}

void OptionsMenu::MusicUp() {
    GameSettings::Of(engine()).musicVolume = Step(GameSettings::Of(engine()).musicVolume, 0.1f);
    Changed();
}
void OptionsMenu::MusicDown() {
    GameSettings::Of(engine()).musicVolume = Step(GameSettings::Of(engine()).musicVolume, -0.1f);
    Changed();
}
void OptionsMenu::EffectsUp() {
    GameSettings::Of(engine()).effectsVolume = Step(GameSettings::Of(engine()).effectsVolume, 0.1f);
    Changed();
}
void OptionsMenu::EffectsDown() {
    GameSettings::Of(engine()).effectsVolume =
        Step(GameSettings::Of(engine()).effectsVolume, -0.1f);
    Changed();
}
void OptionsMenu::ToggleFullscreen() {
    GameSettings::Of(engine()).fullscreen = !GameSettings::Of(engine()).fullscreen;
    Changed();
}
void OptionsMenu::ToggleCoyoteTime() {
    GameSettings::Of(engine()).coyoteTime = !GameSettings::Of(engine()).coyoteTime;
    Changed();
}
void OptionsMenu::ToggleJumpBuffer() {
    GameSettings::Of(engine()).jumpBuffer = !GameSettings::Of(engine()).jumpBuffer;
    Changed();
}
void OptionsMenu::ResetKeys() {
    GameSettings::Of(engine()).bindings = GameSettings::DefaultBindings();
    Changed();
}

void OptionsMenu::Open() {
    if (GameObject* b = backTo.get()) b->SetActive(false);
    gameObject().SetActive(true);
}

void OptionsMenu::Close() {
    if (SoundManager::Instance(engine()))
        SoundManager::PlaySfx(engine(), SoundManager::Instance(engine())->soundClick);
    gameObject().SetActive(false);
    if (GameObject* b = backTo.get()) b->SetActive(true);
}

void OptionsMenu::Register(Registry& r) {
    r.Register<OptionsMenu>("OptionsMenu")
        .field("musicText", &OptionsMenu::musicText)
        .field("effectsText", &OptionsMenu::effectsText)
        .field("fullscreenText", &OptionsMenu::fullscreenText)
        .field("coyoteText", &OptionsMenu::coyoteText)
        .field("bufferText", &OptionsMenu::bufferText)
        .field("bindingsText", &OptionsMenu::bindingsText)
        .field("backTo", &OptionsMenu::backTo)
        .op("MusicUp", &OptionsMenu::MusicUp)
        .op("MusicDown", &OptionsMenu::MusicDown)
        .op("EffectsUp", &OptionsMenu::EffectsUp)
        .op("EffectsDown", &OptionsMenu::EffectsDown)
        .op("ToggleFullscreen", &OptionsMenu::ToggleFullscreen)
        .op("ToggleCoyoteTime", &OptionsMenu::ToggleCoyoteTime)
        .op("ToggleJumpBuffer", &OptionsMenu::ToggleJumpBuffer)
        .op("ResetKeys", &OptionsMenu::ResetKeys)
        .op("Open", &OptionsMenu::Open)
        .op("Close", &OptionsMenu::Close);
}

void TouchControls::Update() {
    // Only fingers: a mouse click on a desktop is no reason to cover the game with a pad.
    auto* events = UIEventSystem::Instance(engine());
    bool show = events && events->touchInUse();
    for (GameObject* c : gameObject().children())
        if (c->activeSelf() != show) c->SetActive(show);
}

}  // namespace kelp
