/*
 * Turns a shop kind and an item id into the strings the shop works with, and answers what is owned
 * or equipped by reading the local store under them. ShopItemOwned builds its key through
 * ShopOwnedKey and ShopEquippedId through ShopEquippedKey, so changing a key there also changes
 * what these queries read. Nothing here writes to the store. World items can be owned but not
 * equipped, so their entry name and equipped key are empty.
 */
#include "game/menus/shop_item_keys.h"

#include "engine/store/key_value_store.h"
#include "game/flow/global_value.h"

namespace kelp {

const char* ShopKindName(ShopKind kind) {
    switch (kind) {
        case ShopKind::character:
            return "character";
        case ShopKind::weapon:
            return "weapon";
        case ShopKind::skill:
            return "skill";
        case ShopKind::world:
            return "world";
    }
    return "";
}

// Compares against ShopKindName, so both directions share one spelling. Case matters, and on
// failure out keeps the value it had.
bool ShopKindFromName(const std::string& name, ShopKind& out) {
    for (ShopKind k : {ShopKind::character, ShopKind::weapon, ShopKind::skill, ShopKind::world}) {
        if (name == ShopKindName(k)) {
            out = k;
            return true;
        }
    }
    return false;
}

std::string ShopEntryName(ShopKind kind, int id) {
    switch (kind) {
        case ShopKind::character:
            return "Char " + std::to_string(id);
        case ShopKind::weapon:
            return "Weapon " + std::to_string(id);
        case ShopKind::skill:
            return "Skills " + std::to_string(id);
        case ShopKind::world:
            break;
    }
    return {};
}

std::string ShopOwnedKey(ShopKind kind, int id) {
    switch (kind) {
        case ShopKind::character:
            return GlobalValue::Key(GlobalValue::Character, id);
        case ShopKind::weapon:
            return GlobalValue::Key(GlobalValue::Weapon, id);
        case ShopKind::skill:
            return GlobalValue::Key(GlobalValue::Skill, id);
        case ShopKind::world:
            return GlobalValue::Key(GlobalValue::WorldUnlocked, id);
    }
    return {};
}

std::string ShopEquippedKey(ShopKind kind) {
    switch (kind) {
        case ShopKind::character:
            return GlobalValue::ChoosenCharacterID;
        case ShopKind::weapon:
            return GlobalValue::ChoosenWeaponID;
        case ShopKind::skill:
            return GlobalValue::ChoosenSkillID;
        case ShopKind::world:
            break;
    }
    return {};
}

const char* ShopKindWord(ShopKind kind) {
    switch (kind) {
        case ShopKind::character:
            return "Character";
        case ShopKind::weapon:
            return "Weapon";
        case ShopKind::skill:
            return "Skill";
        case ShopKind::world:
            return "World";
    }
    return "";
}

bool ShopItemOwned(Engine& engine, ShopKind kind, int id) {
    // The default of 0 makes an item whose key was never stored count as not owned.
    return LocalStore(engine).GetInt(ShopOwnedKey(kind, id), 0) == 1;
}

int ShopEquippedId(Engine& engine, ShopKind kind) {
    const std::string key = ShopEquippedKey(kind);
    // A world item has no key to read and gives 0; the other kinds fall back to id 1.
    return key.empty() ? 0 : LocalStore(engine).GetInt(key, 1);
}

}  // namespace kelp
