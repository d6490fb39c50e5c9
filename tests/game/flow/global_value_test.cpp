/*
 * Checks the currency accessors of GlobalValue against an engine's local store, and its text
 * helpers from tables without an engine. Reading a missing currency also writes its starting
 * amount, so a read changes the store.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/store/key_value_store.h"
#include "game/flow/global_value.h"

namespace kelp {
namespace {

TEST(GlobalValueTest, CurrencyAccessorsCreateTheirKeyOnFirstRead) {
    auto engine = std::make_unique<Engine>();
    GlobalValue& values = GlobalValue::Of(*engine);
    struct Case {
        int (GlobalValue::*read)();
        const char* key;
        int expected;
    } cases[] = {{&GlobalValue::SavedCoins, "Coins", 0},
                 {&GlobalValue::SavedSkillShots, "Bullets", 10},
                 {&GlobalValue::SavedKELPBucks, "KELPBucks", 0}};
    for (auto& c : cases) {
        // The key must be absent first, or the test could not show that the read created it.
        ASSERT_FALSE(LocalStore(*engine).HasKey(c.key));
        EXPECT_EQ((values.*c.read)(), c.expected) << c.key;
        EXPECT_TRUE(LocalStore(*engine).HasKey(c.key)) << c.key;
        EXPECT_EQ(LocalStore(*engine).GetInt(c.key, -1), c.expected) << c.key;
    }
    GlobalValue::Of(*engine).SetSavedSkillShots(4);
    EXPECT_EQ(GlobalValue::Of(*engine).SavedSkillShots(), 4);
}

// Seconds are cut, not rounded: 125.7 gives "2:05". Minutes never turn into hours, so 3600 is
// "60:00".
TEST(GlobalValueTest, GetTimeFormat) {
    struct {
        float seconds;
        const char* text;
    } cases[] = {{59.9f, "0:59"}, {60, "1:00"}, {125.7f, "2:05"},
                 {3600, "60:00"}, {0, "0:00"},  {9.5f, "0:09"}};
    for (auto& c : cases) EXPECT_EQ(GlobalValue::GetTimeFormat(c.seconds), c.text) << c.seconds;
}

// The limit counts UTF-16 units, not bytes, and the dots come on top of it. The emoji takes two
// units: after "a" a limit of 2 has no room for it, a limit of 3 has.
TEST(GlobalValueTest, Truncate) {
    struct {
        const char* in;
        int max;
        const char* out;
    } cases[] = {
        {"abcdef", 3, "abc..."},
        {"abc", 3, "abc"},
        {"", 0, ""},
        {"ab", 0, "..."},
        {"h\xc3\xa9llo", 2, "h\xc3\xa9..."},  // a two-byte letter is one character
        {"a\xf0\x9f\x98\x80z", 2, "a..."},    // an emoji is two units: never split
        {"a\xf0\x9f\x98\x80z", 3, "a\xf0\x9f\x98\x80..."},
        {"a\xf0\x9f\x98\x80", 3, "a\xf0\x9f\x98\x80"},
    };
    for (auto& c : cases)
        EXPECT_EQ(GlobalValue::Truncate(c.in, c.max), c.out) << c.in << " " << c.max;
}

TEST(GlobalValueTest, PrefixedKeysHaveNoSeparatorOrPadding) {
    EXPECT_EQ(GlobalValue::Key(GlobalValue::WorldUnlocked, 2), "WorldUnlocked2");
    EXPECT_EQ(GlobalValue::Key(GlobalValue::Character, 10), "Character10");
}

}  // namespace
}  // namespace kelp
