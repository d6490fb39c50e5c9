/*
 * Keeps which keys and controller inputs are down and derives the frame's actions from that. When
 * an input changes, Update works out each action afresh and compares it with what the frame holds,
 * so callers must pass a frame that carries its held actions over. Bindings name inputs, and
 * Resolve turns those names into codes beforehand so that Update can index the stored bits
 * directly.
 */
#include "engine/core/action_mapper.h"

#include <algorithm>

namespace kelp {
namespace {

/// The codes of the names bound to each action; names no input has are left out.
template <class Lookup>
std::array<std::vector<int>, static_cast<size_t>(Action::Count)> Resolve(
    const InputBindings::Layout& layout, Lookup lookup) {
    std::array<std::vector<int>, static_cast<size_t>(Action::Count)> out;
    for (size_t a = 0; a < out.size(); ++a) {
        auto it = layout.find(ActionName(static_cast<Action>(a)));
        // An action missing from the layout keeps an empty list, so no input in that layout can
        // hold it.
        if (it == layout.end()) continue;
        for (const std::string& name : it->second)
            if (std::optional<int> code = lookup(name)) out[a].push_back(*code);
    }
    return out;
}

void Note(InputFrame& out, std::string_view controller, std::string_view name) {
    // Past the limit the name is dropped, but the action still follows the input.
    if (out.presses.size() < kMaxPressesPerFrame)
        out.presses.push_back({std::string(controller), std::string(name)});
}

}  // namespace

ActionMapper::ActionMapper() {
    ResolveKeys();
}

void ActionMapper::ResolveKeys() {
    keyCodes_ = Resolve(bindings_.keys, [](const std::string& n) { return KeyCodeFromName(n); });
    // These were resolved from the old bindings; PadCodes fills them again as Update asks.
    padCodes_.clear();
}

void ActionMapper::SetBindings(const InputBindings& bindings, InputFrame& out) {
    if (bindings == bindings_) return;
    bindings_ = bindings;
    ResolveKeys();
    Update(out);
}

const ActionMapper::Codes& ActionMapper::PadCodes(int type) {
    auto it = padCodes_.find(type);
    if (it == padCodes_.end())
        it = padCodes_
                 .emplace(type,
                          Resolve(bindings_.ControllerLayout(std::string(ControllerTypeName(type))),
                                  [](const std::string& n) { return ControllerInputFromName(n); }))
                 .first;
    // std::map does not move its entries, so the reference holds until ResolveKeys clears the map.
    return it->second;
}

void ActionMapper::Key(int code, bool down, InputFrame& out) {
    std::string_view name = KeyCodeName(code);
    if (name.empty()) return;  // a key without a name cannot be bound
    // Two keys may share a name (SDL's second Return): they are one key to the bindings.
    code = *KeyCodeFromName(name);
    // A repeated report of a held key stops here, so the press is noted once.
    if (keysDown_[static_cast<size_t>(code)] == down) return;
    keysDown_[static_cast<size_t>(code)] = down;
    if (down) Note(out, "", name);
    Update(out);
}

bool ActionMapper::Key(std::string_view name, bool down, InputFrame& out) {
    std::optional<int> code = KeyCodeFromName(name);
    if (!code) return false;
    Key(*code, down, out);
    return true;
}

void ActionMapper::ControllerAdded(int id, int type) {
    // A pad that is already known keeps its held inputs. A type outside the range becomes 0.
    pads_[id].type = type >= 0 && type < kControllerTypes ? type : 0;
}

void ActionMapper::ControllerInput(int id, int input, bool down, InputFrame& out) {
    if (input < 0 || input >= kControllerInputs) return;
    Pad& pad = pads_[id];
    if (pad.down[static_cast<size_t>(input)] == down) return;
    pad.down[static_cast<size_t>(input)] = down;
    if (down) Note(out, ControllerTypeName(pad.type), ControllerInputName(input));
    Update(out);
}

void ActionMapper::ControllerRemoved(int id, InputFrame& out) {
    pads_.erase(id);
    // Runs after the erase so that the pad no longer counts; an action still held on another
    // device stays held.
    Update(out);
}

void ActionMapper::ReleaseAll(InputFrame& out) {
    keysDown_.reset();
    // The pads stay in the map with their types, so later input needs no new ControllerAdded.
    for (auto& [id, pad] : pads_) pad.down.reset();
    Update(out);
}

void ActionMapper::Update(InputFrame& out) {
    for (size_t a = 0; a < static_cast<size_t>(Action::Count); ++a) {
        bool held = std::any_of(keyCodes_[a].begin(), keyCodes_[a].end(),
                                [&](int c) { return keysDown_[static_cast<size_t>(c)]; });
        for (auto it = pads_.begin(); !held && it != pads_.end(); ++it) {
            const std::vector<int>& codes = PadCodes(it->second.type)[a];
            held = std::any_of(codes.begin(), codes.end(),
                               [&](int c) { return it->second.down[static_cast<size_t>(c)]; });
        }
        auto action = static_cast<Action>(a);
        // Comparing with the frame means a second input for an action already held causes no
        // second press.
        if (held && !out.Held(action))
            out.Press(action);
        else if (!held && out.Held(action))
            out.Release(action);
    }
}

}  // namespace kelp
