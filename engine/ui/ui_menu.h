#pragma once
// A panel that keys and game controllers work: shown, it selects its first interactable
// button (or `firstSelected`) at once; the arrows move the selection, Enter or Space press it,
// Escape clicks `back`. A modal panel keeps the pointer and keys off the buttons of panels
// shown before it. The event system does the work; the panel says what it holds.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class UIButton;

class UIMenu : public Component {
  public:
    /// The button selected when the panel is shown; unset or unusable: the first one.
    Ref<GameObject> firstSelected;
    /// The button Escape (or the controller's east button) clicks; unset: Escape does nothing.
    Ref<GameObject> back;
    bool modal = true;

    void OnEnable() override;
    void OnDisable() override;

    /// The interactable buttons shown in the panel, in scene order (those of panels inside it
    /// belong to those).
    std::vector<UIButton*> Buttons() const;
    /// firstSelected when it can be pressed, else the first of Buttons(); null when none.
    UIButton* FirstButton() const;
    /// `back` when it can be pressed, else null.
    UIButton* BackButton() const;
    /// The frame in which the panel was last shown.
    int64_t shownFrame() const { return shownFrame_; }

    static void Register(Registry& r);

  private:
    friend class UIEventSystem;
    int64_t shownFrame_ = -1;
    Ref<UIButton> remembered_;  // the selection to come back to when keys return to the panel
};

/// The panel a button belongs to (its nearest ancestor with a UIMenu), or null.
UIMenu* MenuOf(const UIButton& button);
/// Whether a button can be selected and pressed now.
bool Usable(const UIButton* button);

/// The panels shown in an engine, in the order they were shown (the last is on top).
std::vector<Ref<UIMenu>>& ShownMenus(Engine& engine);

}  // namespace kelp
