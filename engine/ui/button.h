#pragma once
// A button: clicked by pointer (press and release inside it) or, when selected, by Enter or
// Space on its panel. A click calls operations by name on target objects, as the scene data
// binds them.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/operation_arg.h"
#include "engine/core/type_registry.h"

namespace kelp {

/// An operation to call on a target object: {"target": "Menu", "op": "ShowUp"}, optionally with
/// one argument, a whole number or a text: {"target": "Menu", "op": "ShowUp", "arg": 1}.
struct ButtonBinding {
    Ref<GameObject> target;
    std::string op;
    OperationArg arg;
};

/// Calls each binding's operation on its target, in order, with the binding's own argument (or,
/// where `value` is given and the binding has none, with that text: what input fields hand on).
/// A gone target, or an operation it lacks or that takes another kind of argument, is one logged
/// error naming `owner` and `what`; the rest still run.
void RunBindings(const std::vector<ButtonBinding>& bindings, const GameObject& owner,
                 const char* what, const std::string* value = nullptr);

template <>
struct FieldCodec<ButtonBinding> {
    static bool Read(const json& j, ButtonBinding& out, FieldContext& ctx, std::string& err);
    static void Remap(ButtonBinding& b, const RemapTable& m) {
        FieldCodec<Ref<GameObject>>::Remap(b.target, m);
    }
};

class UIButton : public Component {
  public:
    bool interactable = true;
    std::vector<ButtonBinding> onClick;
    /// Run when a pointer goes down on the button and when that pointer comes up (wherever):
    /// what hold-to-act controls (the on-screen moves and jump) bind to.
    std::vector<ButtonBinding> onPress;
    std::vector<ButtonBinding> onRelease;
    Color normalColor{1, 1, 1, 1};
    Color pressedColor{0.75f, 0.75f, 0.75f, 1};
    /// The selected look: the fill mixed `selectedMix` of the way toward `selectedColor`, and
    /// a frame of `selectedFrame` round the button, so that it shows on any panel.
    Color selectedColor{0.45f, 0.75f, 0.8f, 1};
    float selectedMix = 0.5f;
    Color selectedFrame{1, 0.84f, 0.36f, 1};
    Color disabledColor{0.5f, 0.5f, 0.5f, 0.6f};

    /// Runs every binding, then every listener, in order. Does nothing while not interactable.
    void Click();
    /// A click handler added by code (scene bindings stay as they are).
    void AddListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
    /// Drops the handlers added by code.
    void RemoveAllListeners() { listeners_.clear(); }
    void Press();
    void Release();
    bool pressed() const { return pressed_; }
    bool selected() const { return selected_; }
    /// The fill `base` in the button's look (normal, pressed, selected or disabled).
    Color CurrentFill(Color base) const;

    static void Register(Registry& r);

  private:
    friend class UIEventSystem;
    void Run(const std::vector<ButtonBinding>& bindings, const char* what);
    bool pressed_ = false;
    bool selected_ = false;
    std::vector<std::function<void()>> listeners_;
};

}  // namespace kelp
