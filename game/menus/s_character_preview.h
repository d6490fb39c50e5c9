#pragma once
// The shop's preview area: one preview object per item (element i for id i + 1), a backdrop
// behind character previews. Showing one hides the rest.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kelp {

class s_CharacterPreview : public Component {
  public:
    std::vector<Ref<GameObject>> charPreviewPrefabs;
    std::vector<Ref<GameObject>> weapPreviewPrefabs;
    std::vector<Ref<GameObject>> skillPreviewPrefabs;
    Ref<GameObject> baackground;

    void ResetPreview();
    void ShowCharacterPreview(int itemID);
    void ShowWeaponPreview(int itemID);
    void ShowSkillPreview(int itemID);

    static void Register(Registry& r);

  private:
    void ShowOne(std::vector<Ref<GameObject>>& list, const char* what, int itemID);
};

}  // namespace kelp
