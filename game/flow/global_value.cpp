/*
 * Keeps whole-number balances in the engine's local store, turns seconds into clock text and
 * shortens long text. The three balance readers go through ReadCreating, so a read can also write
 * to the store, while the setters store what they are given.
 */
#include "game/flow/global_value.h"

#include <fmt/format.h>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/store/key_value_store.h"

namespace kelp {

GlobalValue& GlobalValue::Of(Engine& engine) {
    return engine.slots().Get<GlobalValue>();
}

// Once the key exists, `initial` no longer matters: a stored 0 stays 0, and a later change of the
// default does not reach it.
int GlobalValue::ReadCreating(const std::string& key, int initial) {
    KeyValueStore& s = LocalStore(engine_);
    if (!s.HasKey(key)) s.SetInt(key, initial);
    return s.GetInt(key, 0);
}

int GlobalValue::SavedCoins() {
    return ReadCreating(Coins, defaultCoins);
}
void GlobalValue::SetSavedCoins(int value) {
    LocalStore(engine_).SetInt(Coins, value);
}
int GlobalValue::SavedSkillShots() {
    return ReadCreating(Bullets, defaultSkills);
}
void GlobalValue::SetSavedSkillShots(int value) {
    LocalStore(engine_).SetInt(Bullets, value);
}
int GlobalValue::SavedKELPBucks() {
    return ReadCreating(KELPBucks, 0);
}
void GlobalValue::SetSavedKELPBucks(int value) {
    LocalStore(engine_).SetInt(KELPBucks, value);
}

std::string GlobalValue::GetTimeFormat(float timer) {
    int minutes = static_cast<int>(std::floor(timer / 60));
    // For 125.7 seconds, minutes is 2 and 5.7 is left, giving "2:05".
    int seconds = static_cast<int>(std::floor(timer - minutes * 60.0f));
    return fmt::format("{}:{:02}", minutes, seconds);
}

std::string GlobalValue::Truncate(const std::string& value, int maxChars) {
    // Walk the UTF-8 text counting UTF-16 units; never cut inside a character (a pair of
    // units that would be split is left out whole).
    int units = 0;
    std::size_t cut = std::string::npos;
    for (std::size_t i = 0; i < value.size();) {
        unsigned char b = static_cast<unsigned char>(value[i]);
        // A byte that starts no valid character counts as one, so the walk still moves on.
        std::size_t len = b < 0x80           ? 1
                          : (b >> 5) == 0x6  ? 2
                          : (b >> 4) == 0xE  ? 3
                          : (b >> 3) == 0x1E ? 4
                                             : 1;
        int w = len == 4 ? 2 : 1;
        // Marks the first character that does not fit. With maxChars 3, "ab" and an emoji of two
        // units reach 4, so the cut falls after "ab".
        if (cut == std::string::npos && units + w > maxChars) cut = i;
        units += w;
        i += len;
    }
    if (units <= maxChars) return value;
    return value.substr(0, cut == std::string::npos ? value.size() : cut) + "...";
}

}  // namespace kelp
