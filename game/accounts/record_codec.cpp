/*
 * Translates the progress record between its list of named items and the keys of the local store.
 * IntItems is the table both directions share, so an integer item added there is saved and also
 * demanded on load. DecodeRecord and NewPlayerDefaults do not touch the store; they return changes
 * for the caller to apply. The unlock flags travel as one string of digits, whose positions depend
 * on the unlockable counts in GlobalValue.
 */
#include "game/accounts/record_codec.h"

#include <charconv>
#include <climits>
#include <optional>

#include "game/flow/global_value.h"
#include "platform/clock.h"

namespace kelp {
namespace {

// One row of the table: the item's name in the record, its key in the local store, and inclusive
// limits, which are checked when a record is decoded but not when it is built.
struct IntItem {
    const char* item;
    std::string key;
    int min;
    int max;
};

// The integer items in their order, with the local key and the values the game can use.
// Chosen ids index the shop's lists, so they must name an item; world progress is never
// negative. Currencies and counters take any 32-bit value.
std::vector<IntItem> IntItems(const GlobalValue& v) {
    return {
        {"coins", GlobalValue::Coins, INT_MIN, INT_MAX},
        {"kelpbucks", GlobalValue::KELPBucks, INT_MIN, INT_MAX},
        {"skillshots", GlobalValue::Bullets, INT_MIN, INT_MAX},
        {"lives", GlobalValue::Lives, INT_MIN, INT_MAX},
        {"points", GlobalValue::Points, INT_MIN, INT_MAX},
        {"worldUnlocked1", GlobalValue::Key(GlobalValue::WorldUnlocked, 1), 0, INT_MAX},
        {"worldUnlocked2", GlobalValue::Key(GlobalValue::WorldUnlocked, 2), 0, INT_MAX},
        {"worldUnlocked3", GlobalValue::Key(GlobalValue::WorldUnlocked, 3), 0, INT_MAX},
        {"chosenCharID", GlobalValue::ChoosenCharacterID, 1, v.charUnlockable},
        {"chosenWeaponID", GlobalValue::ChoosenWeaponID, 1, v.weapUnlockable},
        {"chosenSkillID", GlobalValue::ChoosenSkillID, 1, v.skillUnlockable},
    };
}

// The first match wins, so a repeated name further on is ignored. The pointer leads into `items`
// and is valid only as long as that list is unchanged.
const RecordValue* Find(const std::vector<RecordItem>& items, std::string_view key) {
    for (const auto& [k, v] : items)
        if (k == key) return &v;
    return nullptr;
}

// An integer item, also when the service hands it over as its text form.
std::optional<int32_t> AsInt(const RecordValue& v) {
    if (const auto* i = std::get_if<int32_t>(&v)) return *i;
    const std::string& t = std::get<std::string>(v);
    int32_t n = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    // The whole text must be the number: "12" gives 12, while "", " 7", "+5" and "3x" give
    // nothing.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return n;
}

bool IsDateTime(const std::string& t) {
    return ParseIso8601(t).has_value();
}

}  // namespace

std::string UnlockedItemsFromStore(KeyValueStore& store, const GlobalValue& values) {
    std::string items;
    auto append = [&](const std::string& prefix, int count) {
        for (int n = 1; n <= count; ++n)
            items += store.GetInt(GlobalValue::Key(prefix, n), 0) == 1 ? '1' : '0';
    };
    // This order fixes what each position means, and the ranges in DecodeRecord must follow it.
    // With counts of 3, 2 and 1 and only the first of each unlocked, the text is "100101".
    append(GlobalValue::Character, values.charUnlockable);
    append(GlobalValue::Weapon, values.weapUnlockable);
    append(GlobalValue::Skill, values.skillUnlockable);
    return items;
}

std::vector<RecordItem> RecordItemsFromStore(KeyValueStore& store, const GlobalValue& values) {
    std::vector<RecordItem> items;
    for (const IntItem& i : IntItems(values)) items.emplace_back(i.item, store.GetInt(i.key, 0));
    items.emplace_back("unlockedItems", UnlockedItemsFromStore(store, values));
    // A timer that is not set is saved as "0", which DecodeRecord turns back into the removal of
    // the key.
    items.emplace_back("rewardAdsClaimed", store.HasKey(GlobalValue::StartRewardAdsTimer)
                                               ? store.GetString(GlobalValue::StartRewardAdsTimer)
                                               : std::string("0"));
    items.emplace_back("dateAccCreated", store.GetString(GlobalValue::DateAccountCreated));
    return items;
}

bool DecodeRecord(const std::vector<RecordItem>& items, const GlobalValue& values,
                  DecodedRecord& out, std::string& problem) {
    // Cleared first, so that a refusal leaves no writes of an earlier call behind.
    out = {};
    // Every item is read and checked before anything is stored.
    std::vector<StoreChange> ints;
    for (const IntItem& i : IntItems(values)) {
        const RecordValue* v = Find(items, i.item);
        if (!v) {
            problem = std::string("the record has no \"") + i.item + "\"";
            return false;
        }
        auto n = AsInt(*v);
        if (!n) {
            problem = std::string("\"") + i.item + "\" is not a whole number";
            return false;
        }
        // With charUnlockable at 5, a chosenCharID of 5 passes, while 0 or 6 refuses the whole
        // record. A worldUnlocked1 of 0 passes here and is raised to 1 below.
        if (*n < i.min || *n > i.max) {
            problem = std::string("\"") + i.item + "\" is out of range";
            return false;
        }
        // World 1 is always open.
        if (std::string_view(i.item) == "worldUnlocked1" && *n < 1) *n = 1;
        // Collected apart, because the timer's change goes into `out.writes` ahead of the
        // integers.
        ints.push_back({i.key, *n});
    }
    // Unlike AsInt, this converts nothing: rewardAdsClaimed must arrive as the text "0", and the
    // number 0 is refused.
    auto text = [&](const char* item, std::string& into) {
        const RecordValue* v = Find(items, item);
        if (!v) {
            problem = std::string("the record has no \"") + item + "\"";
            return false;
        }
        const auto* t = std::get_if<std::string>(v);
        if (!t) {
            problem = std::string("\"") + item + "\" is not a text";
            return false;
        }
        into = *t;
        return true;
    };
    std::string created, claimed, unlocked;
    // Evaluation stops at the first failing item, so `problem` names that one.
    if (!text("dateAccCreated", created) || !text("rewardAdsClaimed", claimed) ||
        !text("unlockedItems", unlocked))
        return false;
    // An empty creation date is accepted and stored as it is; only a text that is present must
    // parse.
    if (!created.empty() && !IsDateTime(created)) {
        problem = "\"dateAccCreated\" is not a date-time";
        return false;
    }
    if (claimed != "0" && !IsDateTime(claimed)) {
        problem = "\"rewardAdsClaimed\" is neither \"0\" nor a date-time";
        return false;
    }
    // Digits from 2 to 9 also pass and are stored unchanged, although UnlockedItemsFromStore
    // writes only 0 and 1.
    for (char c : unlocked) {
        if (c < '0' || c > '9') {
            problem = "\"unlockedItems\" holds a character that is not a digit";
            return false;
        }
    }

    // A monostate removes the key, so the next save finds no timer and writes "0" again.
    if (claimed == "0")
        out.writes.push_back({GlobalValue::StartRewardAdsTimer, std::monostate{}});
    else
        out.writes.push_back({GlobalValue::StartRewardAdsTimer, claimed});
    for (StoreChange& w : ints) out.writes.push_back(std::move(w));
    out.writes.push_back({GlobalValue::DateAccountCreated, created});
    const int c = values.charUnlockable, w = values.weapUnlockable, s = values.skillUnlockable;
    // Each position is mapped to a list and a number counted from 1. With counts of 3, 2 and 1,
    // position 4 is past the 3 characters and becomes weapon 4 - 3 + 1 = 2. Positions from 6 on
    // match no list and are ignored, and a shorter text makes no change for the remaining flags.
    for (std::size_t p = 0; p < unlocked.size(); ++p) {
        const int pos = static_cast<int>(p);
        const int32_t digit = unlocked[p] - '0';
        if (pos < c)
            out.writes.push_back({GlobalValue::Key(GlobalValue::Character, pos + 1), digit});
        else if (pos < c + w)
            out.writes.push_back({GlobalValue::Key(GlobalValue::Weapon, pos - c + 1), digit});
        else if (pos < c + w + s)
            out.writes.push_back({GlobalValue::Key(GlobalValue::Skill, pos - c - w + 1), digit});
    }
    out.rewardAdsClaimed = claimed;
    return true;
}

// Covers the same keys as a fully loaded record, so applying these changes leaves no progress of
// an earlier player under them.
std::vector<StoreChange> NewPlayerDefaults(const GlobalValue& values, const std::string& now) {
    std::vector<StoreChange> w = {
        {GlobalValue::Coins, values.defaultCoins},
        {GlobalValue::KELPBucks, 0},
        {GlobalValue::Bullets, values.defaultSkills},
        {GlobalValue::Lives, 10},
        {GlobalValue::Points, 0},
        {GlobalValue::Key(GlobalValue::WorldUnlocked, 1), 1},
        {GlobalValue::Key(GlobalValue::WorldUnlocked, 2), 0},
        {GlobalValue::Key(GlobalValue::WorldUnlocked, 3), 0},
        {GlobalValue::ChoosenCharacterID, 1},
        {GlobalValue::ChoosenWeaponID, 1},
        {GlobalValue::ChoosenSkillID, 1},
        {GlobalValue::StartRewardAdsTimer, std::monostate{}},
        {GlobalValue::DateAccountCreated, now},
    };
    auto flags = [&](const std::string& prefix, int count) {
        // Only the first item of each list starts unlocked, which agrees with the chosen ids of 1
        // above: a count of 3 gives 1, 0, 0.
        for (int n = 1; n <= count; ++n) w.push_back({GlobalValue::Key(prefix, n), n == 1 ? 1 : 0});
    };
    flags(GlobalValue::Character, values.charUnlockable);
    flags(GlobalValue::Weapon, values.weapUnlockable);
    flags(GlobalValue::Skill, values.skillUnlockable);
    return w;
}

}  // namespace kelp
