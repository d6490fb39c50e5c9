#pragma once
// Turns the frame's pointer and keyboard input into button presses and clicks: a pointer
// press and release on the same button clicks it (each finger on its own); Tab selects the next
// button (Up and Down move the selection once there is one) and Enter clicks the selected one.
#include <map>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class UIButton;

class UIEventSystem : public Component {
  public:
    void Update() override;
    /// The button under a screen point (origin bottom left), the last drawn on top.
    UIButton* ButtonAt(Vec2 screen) const;
    UIButton* selected() const { return selected_.get(); }
    void Select(UIButton* b);
    /// Whether the latest input was a pointer or touch (true) or a key (false).
    bool pointerInUse() const { return pointerInUse_; }

    static void Register(Registry& r) { r.Register<UIEventSystem>("UIEventSystem"); }

  private:
    std::map<int, Ref<UIButton>> pressed_;  // by pointer id
    Ref<UIButton> selected_;
    bool pointerInUse_ = false;
};

}  // namespace kelp
