/*
 * Builds the two help lines from the device in use and the current bindings, and writes them into
 * the UI texts. ControlsHelpFor picks the layout and composes the lines with Bound, Pairs and
 * Join. The component runs it every frame, so no change notice is needed, and remembers the last
 * controller type between presses.
 */
#include "game/flow/controls_help.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <vector>

#include "engine/core/device_names.h"
#include "engine/core/engine.h"
#include "engine/ui/widgets.h"
#include "game/flow/game_settings.h"

namespace kelp {
namespace {

/// The inputs `layout` binds to any of `actions`, by their names on screen, in binding order, each
/// once; names this game does not know do nothing, so they are not shown.
std::vector<std::string> Bound(const InputBindings::Layout& layout, bool controller,
                               std::initializer_list<Action> actions) {
    std::vector<std::string> out;
    for (Action a : actions) {
        auto it = layout.find(ActionName(a));
        // An action missing from the layout adds nothing; if none of the actions has an input,
        // Join later shows "(none)".
        if (it == layout.end()) continue;
        for (const std::string& n : it->second) {
            std::string label;
            if (controller) {
                if (std::optional<int> input = ControllerInputFromName(n))
                    label = ControllerInputLabel(*input);
            } else if (std::optional<int> code = KeyCodeFromName(n)) {
                label = KeyCodeName(*code);
            }
            // The label stays empty for an unknown name. Duplicates are compared by label, so two
            // entries that read the same on screen appear once.
            if (!label.empty() && std::find(out.begin(), out.end(), label) == out.end())
                out.push_back(std::move(label));
        }
    }
    return out;
}

std::string Join(const std::vector<std::string>& keys, const char* between) {
    if (keys.empty()) return "(none)";
    std::string out;
    for (const std::string& k : keys) out += (out.empty() ? "" : between) + k;
    return out;
}

/// "A/D, Left/Right" when the two sides pair up, else "A, Left / D".
std::string Pairs(const std::vector<std::string>& left, const std::vector<std::string>& right) {
    // Two empty sides also come here and give "(none) / (none)".
    if (left.size() != right.size() || left.empty())
        return Join(left, ", ") + " / " + Join(right, ", ");
    std::string out;
    // Keys are paired by position, so the first key for left stands beside the first for right,
    // whatever the keys are.
    for (std::size_t i = 0; i < left.size(); ++i) out += (i ? ", " : "") + left[i] + "/" + right[i];
    return out;
}

}  // namespace

ControlsHelpLines ControlsHelpFor(UIEventSystem::Device device, const GameSettings& s,
                                  const std::string& controllerType) {
    using Device = UIEventSystem::Device;
    const InputBindings::Layout* layout = &s.bindings.keys;
    // Declared outside the switch because `layout` points to it until the lines are built.
    InputBindings::Layout pad;
    bool controller = false;
    switch (device) {
        case Device::Controller:
            pad = s.bindings.ControllerLayout(controllerType);
            layout = &pad;
            controller = true;
            break;
        case Device::Touch:
            // Touch returns fixed text and ignores the bindings.
            return {"Move, jump, strike and shoot with the buttons on screen",
                    "Pause: the II button at the top"};
        case Device::Keyboard:
        // The mouse shares the keyboard's lines, since both are used together.
        case Device::Mouse:
            break;
    }
    auto bound = [&](std::initializer_list<Action> actions) {
        return Bound(*layout, controller, actions);
    };
    return {"Move: " + Pairs(bound({Action::Left}), bound({Action::Right})) + "   Jump: " +
                Join(bound({Action::Jump}), ", ") + "   Drop: " + Join(bound({Action::Drop}), ", "),
            "Strike: " + Join(bound({Action::Strike}), ", ") +
                "   Shoot: " + Join(bound({Action::Shoot}), ", ") +
                "   Pause: " + Join(bound({Action::Pause}), ", ")};
}

void ControlsHelp::OnEnable() {
    // Fills the texts at once, so that a panel just switched on doesn't show old lines until its
    // next update.
    Update();
}

void ControlsHelp::Update() {
    // The controller lines show the layout of the type in use.
    for (const DevicePress& p : engine().input().presses)
        if (!p.controller.empty()) controllerType_ = p.controller;
    UIEventSystem* events = UIEventSystem::Instance(engine());
    // Without an event system the keyboard help is shown.
    ControlsHelpLines lines =
        ControlsHelpFor(events ? events->device() : UIEventSystem::Device::Keyboard,
                        GameSettings::Of(engine()), controllerType_);
    // The text is written only when it differs, so an unchanged line isn't assigned again every
    // frame.
    if (UIText* t = moveText.get(); t && t->text != lines.move) t->text = std::move(lines.move);
    if (UIText* t = actionText.get(); t && t->text != lines.actions)
        t->text = std::move(lines.actions);
}

void ControlsHelp::Register(Registry& r) {
    r.Register<ControlsHelp>("ControlsHelp")
        .field("moveText", &ControlsHelp::moveText)
        .field("actionText", &ControlsHelp::actionText);
}

}  // namespace kelp
