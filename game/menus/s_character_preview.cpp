/*
 * Switches ready-made preview objects on and off; none is created or destroyed here. Each Show
 * method sets the backdrop and passes its own list to ShowOne, which hides the entries of all
 * three lists before turning one on.
 */
#include "game/menus/s_character_preview.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace kelp {

// Empty references are skipped, and the backdrop is left as it is.
void s_CharacterPreview::ResetPreview() {
    for (auto* list : {&charPreviewPrefabs, &weapPreviewPrefabs, &skillPreviewPrefabs})
        for (Ref<GameObject>& o : *list)
            if (GameObject* g = o.get()) g->SetActive(false);
}

void s_CharacterPreview::ShowOne(std::vector<Ref<GameObject>>& list, const char* what, int itemID) {
    // Clears before the id is checked, so a bad id leaves no preview at all instead of the
    // previous item's.
    ResetPreview();
    const int count = static_cast<int>(list.size());
    // Ids count from 1: with 3 previews, 1 to 3 pass, while 0 and 4 are logged and refused.
    if (itemID < 1 || itemID > count) {
        log::Error("Scene data error: s_CharacterPreview has {} {} previews, none for id {}", count,
                   what, itemID);
        return;
    }
    // Id 3 is element 2. An unset element shows nothing and logs nothing.
    if (GameObject* g = list[static_cast<std::size_t>(itemID - 1)].get()) g->SetActive(true);
}

void s_CharacterPreview::ShowCharacterPreview(int itemID) {
    if (GameObject* b = baackground.get()) b->SetActive(true);
    ShowOne(charPreviewPrefabs, "character", itemID);
}

void s_CharacterPreview::ShowWeaponPreview(int itemID) {
    // Set before ShowOne checks the id, so the backdrop goes even when no weapon matches.
    if (GameObject* b = baackground.get()) b->SetActive(false);
    ShowOne(weapPreviewPrefabs, "weapon", itemID);
}

void s_CharacterPreview::ShowSkillPreview(int itemID) {
    if (GameObject* b = baackground.get()) b->SetActive(false);
    ShowOne(skillPreviewPrefabs, "skill", itemID);
}

void s_CharacterPreview::Register(Registry& r) {
    r.Register<s_CharacterPreview>("s_CharacterPreview")
        .field("charPreviewPrefabs", &s_CharacterPreview::charPreviewPrefabs)
        .field("weapPreviewPrefabs", &s_CharacterPreview::weapPreviewPrefabs)
        .field("skillPreviewPrefabs", &s_CharacterPreview::skillPreviewPrefabs)
        .field("baackground", &s_CharacterPreview::baackground)
        .op("ResetPreview", &s_CharacterPreview::ResetPreview)
        .op("ShowCharacterPreview", &s_CharacterPreview::ShowCharacterPreview)
        .op("ShowWeaponPreview", &s_CharacterPreview::ShowWeaponPreview)
        .op("ShowSkillPreview", &s_CharacterPreview::ShowSkillPreview);
}

}  // namespace kelp
