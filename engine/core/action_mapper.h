#pragma once
// Physical keys and controller inputs turned into the frame's actions through the bindings: an
// action is held while any input bound to it is held, on any device, and pressed or released as
// that changes. Every input going down is also noted by name in the frame (what a rebinding
// waits for). The window feeds it what SDL reports; tests feed it the same way, by key name.
#include <array>
#include <bitset>
#include <map>
#include <string_view>
#include <vector>

#include "engine/core/device_names.h"
#include "engine/core/input_bindings.h"
#include "engine/core/input_frame.h"

namespace kelp {

class ActionMapper {
  public:
    ActionMapper();
    const InputBindings& bindings() const { return bindings_; }
    /// New bindings (the player rebound something): the actions follow the inputs held at once.
    void SetBindings(const InputBindings& bindings, InputFrame& out);

    /// A key, by code, went down or up.
    void Key(int code, bool down, InputFrame& out);
    /// The same by name; false for a name no key has.
    bool Key(std::string_view name, bool down, InputFrame& out);

    /// A controller came, of a type (device_names.h); its inputs follow that type's layout.
    void ControllerAdded(int id, int type);
    /// An input of controller `id` went down or up (a controller never announced is of type 0).
    void ControllerInput(int id, int input, bool down, InputFrame& out);
    /// The controller went away: what it held is let go.
    void ControllerRemoved(int id, InputFrame& out);

    /// Everything is let go (the window lost focus and will not hear the releases).
    void ReleaseAll(InputFrame& out);

  private:
    using Codes = std::array<std::vector<int>, static_cast<size_t>(Action::Count)>;
    struct Pad {
        int type = 0;
        std::bitset<kControllerInputs> down;
    };
    void ResolveKeys();
    const Codes& PadCodes(int type);
    void Update(InputFrame& out);

    InputBindings bindings_;
    Codes keyCodes_;
    std::map<int, Codes> padCodes_;  // by controller type, resolved when first needed
    std::bitset<kKeyCodes> keysDown_;
    std::map<int, Pad> pads_;
};

}  // namespace kelp
