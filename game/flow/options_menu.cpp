#include "game/flow/options_menu.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_output.h"
#include "engine/core/device_names.h"
#include "engine/core/engine.h"
#include "engine/ui/button.h"
#include "engine/ui/event_system.h"
#include "engine/ui/widgets.h"
#include "game/flow/game_settings.h"
#include "game/flow/sound_manager.h"

namespace kelp {
namespace {

// What a line's columns hold, in characters at the lines' text size: a key name of SDL's is at
// most 18 ("Keypad MemSubtract" just fits), a list of names is cut at 17 and the rest counted;
// the controller column is a little narrower.
constexpr size_t kKeyNameChars = 18, kKeysChars = 17, kButtonNoteChars = 16;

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

/// The names of a list joined with ", ", as many as fit a column; "+N" counts the rest. The first
/// name is always shown.
std::string Joined(const std::vector<std::string>& names) {
    if (names.empty()) return "-";
    auto rest = [&](size_t shown) {
        return shown < names.size() ? " +" + std::to_string(names.size() - shown) : std::string();
    };
    std::string out = names[0];
    size_t shown = 1;
    while (shown < names.size()) {
        std::string next = out + ", " + names[shown];
        if ((next + rest(shown + 1)).size() > kKeysChars) break;
        out = std::move(next);
        ++shown;
    }
    return out + rest(shown);
}

/// The known keys of a list, by their names.
std::vector<std::string> KeyNames(const std::vector<std::string>& list) {
    std::vector<std::string> out;
    for (const std::string& n : list)
        if (std::optional<int> code = KeyCodeFromName(n)) out.emplace_back(KeyCodeName(*code));
    return out;
}

/// The known controller inputs of a list, by their short names.
std::vector<std::string> InputLabels(const std::vector<std::string>& list) {
    std::vector<std::string> out;
    for (const std::string& n : list)
        if (std::optional<int> input = ControllerInputFromName(n))
            out.emplace_back(ControllerInputLabel(*input));
    return out;
}

std::string PressLabel(const DevicePress& p) {
    if (p.controller.empty()) return p.name;
    std::optional<int> input = ControllerInputFromName(p.name);
    return input ? std::string(ControllerInputLabel(*input)) : p.name;
}

void CollectButtons(GameObject& o, std::vector<UIButton*>& out) {
    for (UIButton* b : o.GetComponents<UIButton>()) out.push_back(b);
    for (GameObject* c : o.children()) CollectButtons(*c, out);
}

}  // namespace

GameObject* OptionsMenu::Line(Action action) const {
    GameObject* lines = bindingLines.get();
    return lines ? lines->FindChild(ActionName(action)) : nullptr;
}

void OptionsMenu::OnEnable() {
    notes_.clear();
    Refresh();
}

void OptionsMenu::OnDisable() {
    StopWaiting();
}

void OptionsMenu::Refresh() {
    const GameSettings& s = GameSettings::Of(engine());
    Set(musicText, Percent(s.musicVolume));
    Set(effectsText, Percent(s.effectsVolume));
    Set(fullscreenText, OnOff(s.fullscreen));
    Set(coyoteText, OnOff(s.coyoteTime));
    Set(bufferText, OnOff(s.jumpBuffer));
    Set(controllerText, controllerType_.empty() ? "Controller" : controllerType_);
    const InputBindings::Layout pad =
        s.bindings.ControllerLayout(controllerType_.empty() ? "Other" : controllerType_);
    bool took = false;  // the lines' own colours, the first time they are seen
    for (size_t a = 0; a < static_cast<size_t>(Action::Count); ++a) {
        auto action = static_cast<Action>(a);
        GameObject* line = Line(action);
        if (!line) continue;
        GameObject* keysObject = line->FindChild("Keys");
        GameObject* buttonsObject = line->FindChild("Buttons");
        UIText* keys = keysObject ? keysObject->GetComponent<UIText>() : nullptr;
        UIText* buttons = buttonsObject ? buttonsObject->GetComponent<UIText>() : nullptr;
        if (!keys || !buttons) continue;
        if (!colorsTaken_) {
            baseColors_[a * 2] = keys->color;
            baseColors_[a * 2 + 1] = buttons->color;
            took = true;
        }
        keys->color = baseColors_[a * 2];
        buttons->color = baseColors_[a * 2 + 1];
        auto bound = [&](const InputBindings::Layout& l) {
            auto it = l.find(ActionName(action));
            return it == l.end() ? std::vector<std::string>{} : it->second;
        };
        keys->text = Joined(KeyNames(bound(s.bindings.keys)));
        buttons->text = Joined(InputLabels(bound(pad)));
        if (waiting_ == action) {
            keys->text = "Press a key";
            buttons->text = "or a button";
            keys->color = buttons->color = noteColor;
        } else if (auto n = notes_.find(action); n != notes_.end()) {
            UIText* t = n->second.controller ? buttons : keys;
            t->text = n->second.text;
            t->color = noteColor;
        }
    }
    colorsTaken_ = colorsTaken_ || took;
    Set(hintText, waiting_ ? std::string("Escape cancels")
                           : std::string("Choose an action to change its key or button"));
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

void OptionsMenu::Rebind(Action action) {
    const int64_t now = engine().time().frameCount;
    // The key that was just bound (or that gave up) may also have clicked this line, as Enter
    // clicks the selected button: that click is not a new choice.
    if (now == settledAt_) return;
    if (waiting_) {
        // The waiting line chosen again by pointer gives up (a touch screen has no Escape); a
        // key that clicked it is the key to bind, which Update takes.
        if (*waiting_ == action && engine().input().presses.empty()) {
            StopWaiting();
            settledAt_ = now;
            Refresh();
        }
        return;
    }
    notes_.clear();
    waiting_ = action;
    waitingSince_ = now;
    // Nothing else on the panel answers until a key comes: the key may be Enter, or an arrow.
    std::vector<UIButton*> buttons;
    CollectButtons(gameObject(), buttons);
    UIButton* own = Line(action) ? Line(action)->GetComponent<UIButton>() : nullptr;
    for (UIButton* b : buttons)
        if (b != own && b->interactable) {
            b->interactable = false;
            disabled_.emplace_back(b);
        }
    if (SoundManager::Instance(engine()))
        SoundManager::PlaySfx(engine(), SoundManager::Instance(engine())->soundClick);
    Refresh();
}

void OptionsMenu::StopWaiting() {
    waiting_.reset();
    for (const Ref<UIButton>& b : disabled_)
        if (UIButton* button = b.get()) button->interactable = true;
    disabled_.clear();
}

void OptionsMenu::Take(const DevicePress& press) {
    const Action action = *waiting_;
    StopWaiting();
    settledAt_ = engine().time().frameCount;
    if (press.controller.empty() && press.name == "Escape") {
        Refresh();
        return;
    }
    GameSettings& s = GameSettings::Of(engine());
    const bool controller = !press.controller.empty();
    std::string note = PressLabel(press) + " went to " + ActionName(action);
    if (note.size() > (controller ? kButtonNoteChars : kKeyNameChars))
        note = std::string("Taken by ") + ActionName(action);
    for (const std::string& loser : s.bindings.Bind(action, press))
        if (std::optional<Action> a = ActionFromName(loser)) notes_[*a] = {controller, note};
    Changed();
}

void OptionsMenu::Update() {
    const InputFrame& in = engine().input();
    // The lines show the layout of the controller in use.
    bool switched = false;
    for (const DevicePress& p : in.presses)
        if (!p.controller.empty() && p.controller != controllerType_) {
            controllerType_ = p.controller;
            switched = true;
        }
    // The press that chose the line (Enter, or a controller's button) is not the one to bind.
    if (waiting_ && engine().time().frameCount > waitingSince_ && !in.presses.empty()) {
        Take(in.presses.front());
        return;
    }
    if (switched) Refresh();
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
    GameSettings::Of(engine()).bindings = InputBindings{};
    notes_.clear();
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
        .field("bindingLines", &OptionsMenu::bindingLines)
        .field("controllerText", &OptionsMenu::controllerText)
        .field("hintText", &OptionsMenu::hintText)
        .field("noteColor", &OptionsMenu::noteColor)
        .field("backTo", &OptionsMenu::backTo)
        .op("MusicUp", &OptionsMenu::MusicUp)
        .op("MusicDown", &OptionsMenu::MusicDown)
        .op("EffectsUp", &OptionsMenu::EffectsUp)
        .op("EffectsDown", &OptionsMenu::EffectsDown)
        .op("ToggleFullscreen", &OptionsMenu::ToggleFullscreen)
        .op("ToggleCoyoteTime", &OptionsMenu::ToggleCoyoteTime)
        .op("ToggleJumpBuffer", &OptionsMenu::ToggleJumpBuffer)
        .op("ResetKeys", &OptionsMenu::ResetKeys)
        .op("RebindLeft", &OptionsMenu::RebindLeft)
        .op("RebindRight", &OptionsMenu::RebindRight)
        .op("RebindJump", &OptionsMenu::RebindJump)
        .op("RebindDrop", &OptionsMenu::RebindDrop)
        .op("RebindStrike", &OptionsMenu::RebindStrike)
        .op("RebindShoot", &OptionsMenu::RebindShoot)
        .op("RebindPause", &OptionsMenu::RebindPause)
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
