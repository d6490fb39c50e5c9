#include "game/flow/controls_help.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/widgets.h"
#include "game/flow/game_settings.h"

namespace kelp {
namespace {

/// The keyboard keys bound to any of the game keys, in binding order, each once.
std::vector<std::string> Bound(const GameSettings& s, std::initializer_list<const char*> game) {
    std::vector<std::string> out;
    for (const char* g : game)
        if (auto it = s.bindings.find(g); it != s.bindings.end())
            for (const std::string& k : it->second)
                if (std::find(out.begin(), out.end(), k) == out.end()) out.push_back(k);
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
    if (left.size() != right.size() || left.empty())
        return Join(left, ", ") + " / " + Join(right, ", ");
    std::string out;
    for (std::size_t i = 0; i < left.size(); ++i) out += (i ? ", " : "") + left[i] + "/" + right[i];
    return out;
}

}  // namespace

ControlsHelpLines ControlsHelpFor(UIEventSystem::Device device, const GameSettings& s) {
    using Device = UIEventSystem::Device;
    switch (device) {
        case Device::Controller:
            return {"Move: D-pad or left stick   Jump: A   Drop: down",
                    "Strike: X   Shoot: Y   Pause: Start"};
        case Device::Touch:
            return {"Move, jump, strike and shoot with the buttons on screen",
                    "Pause: the II button at the top"};
        case Device::Keyboard:
        case Device::Mouse:
            break;
    }
    // The game keys each action reads (the player runs on A or Left, jumps on Space or Up).
    return {"Move: " + Pairs(Bound(s, {"A", "Left"}), Bound(s, {"D", "Right"})) + "   Jump: " +
                Join(Bound(s, {"Space", "Up"}), ", ") + "   Drop: " + Join(Bound(s, {"S"}), ", "),
            "Strike: " + Join(Bound(s, {"X"}), ", ") + "   Shoot: " + Join(Bound(s, {"F"}), ", ") +
                "   Pause: " + Join(Bound(s, {"Escape"}), ", ")};
}

void ControlsHelp::OnEnable() {
    Update();
}

void ControlsHelp::Update() {
    UIEventSystem* events = UIEventSystem::Instance(engine());
    ControlsHelpLines lines = ControlsHelpFor(
        events ? events->device() : UIEventSystem::Device::Keyboard, GameSettings::Of(engine()));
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
