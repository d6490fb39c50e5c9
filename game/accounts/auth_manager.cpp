#include "game/accounts/auth_manager.h"

#include "engine/core/engine.h"
#include "engine/store/key_value_store.h"
#include "game/flow/game_context.h"
#include "game/flow/global_value.h"

namespace kelp {

AuthManager* AuthManager::Instance(Engine& engine) {
    return engine.Instance<AuthManager>();
}

void AuthManager::Awake() {
    engine().SignIn(this);
    engine().MarkPersistent(&gameObject());
}

void AuthManager::OnDestroy() {
    engine().SignOut(this);
}

std::string AuthManager::GetUnlockedItems() {
    KeyValueStore& store = LocalStore(engine());
    const GlobalValue& values = GlobalValue::Of(engine());
    std::string items;
    auto append = [&](const std::string& prefix, int count) {
        for (int n = 1; n <= count; ++n)
            items += std::to_string(store.GetInt(GlobalValue::Key(prefix, n), 0));
    };
    append(GlobalValue::Character, values.charUnlockable);
    append(GlobalValue::Weapon, values.weapUnlockable);
    append(GlobalValue::Skill, values.skillUnlockable);
    return items;
}

std::vector<RecordItem> AuthManager::RecordFromStore() {
    KeyValueStore& store = LocalStore(engine());
    std::vector<RecordItem> items;
    auto integer = [&](const char* item, const std::string& key) {
        items.emplace_back(item, store.GetInt(key, 0));
    };
    integer("coins", GlobalValue::Coins);
    integer("kelpbucks", GlobalValue::KELPBucks);
    integer("skillshots", GlobalValue::Bullets);
    integer("lives", GlobalValue::Lives);
    integer("points", GlobalValue::Points);
    for (int world = 1; world <= 3; ++world)
        items.emplace_back("worldUnlocked" + std::to_string(world),
                           store.GetInt(GlobalValue::Key(GlobalValue::WorldUnlocked, world), 0));
    integer("chosenCharID", GlobalValue::ChoosenCharacterID);
    integer("chosenWeaponID", GlobalValue::ChoosenWeaponID);
    integer("chosenSkillID", GlobalValue::ChoosenSkillID);
    items.emplace_back("unlockedItems", GetUnlockedItems());
    items.emplace_back("rewardAdsClaimed", store.HasKey(GlobalValue::StartRewardAdsTimer)
                                               ? store.GetString(GlobalValue::StartRewardAdsTimer)
                                               : std::string("0"));
    items.emplace_back("dateAccCreated", store.GetString(GlobalValue::DateAccountCreated));
    return items;
}

void AuthManager::SaveDataButton() {
    Services(engine()).record->Save(RecordFromStore());
}

void AuthManager::TestMode() {
    KeyValueStore& store = LocalStore(engine());
    store.SetInt(GlobalValue::Coins, 9999);
    store.SetInt(GlobalValue::KELPBucks, 9999);
    SaveDataButton();
}

}  // namespace kelp
