#pragma once
// The store keys and names of the shop's three kinds of items: who owns what ("Character" + id
// holding 1), what is equipped, and the name of each item's entry ("Char " + id).
#include <string>

namespace kelp {

class Engine;

enum class ShopKind { character, weapon, skill, world };

/// "character", "weapon", "skill", "world": the text the entries hand the buy button.
const char* ShopKindName(ShopKind kind);
/// The kind named so; false for any other text.
bool ShopKindFromName(const std::string& name, ShopKind& out);
/// "Char " + id, "Weapon " + id, "Skills " + id ("" for world items, which have none).
std::string ShopEntryName(ShopKind kind, int id);
/// "Character" + id, "Weapon" + id, "Skill" + id, "WorldUnlocked" + id.
std::string ShopOwnedKey(ShopKind kind, int id);
/// "choosenCharacterID", "choosenWeaponID", "choosenSkillID" ("" for world items).
std::string ShopEquippedKey(ShopKind kind);
/// "Character", "Weapon", "Skill": the word of the equip log lines.
const char* ShopKindWord(ShopKind kind);
/// Owned exactly when the kind's key + id holds 1 (any other value is not owned).
bool ShopItemOwned(Engine& engine, ShopKind kind, int id);
/// The equipped id of the kind (1 when none is stored).
int ShopEquippedId(Engine& engine, ShopKind kind);

}  // namespace kelp
