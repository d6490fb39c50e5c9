/*
 * Tests the developer section of the start menu and the username label. Settings and stored values
 * are put in place before the scene loads, since they decide what the scene contains and shows;
 * then the buttons are tapped and the store, the recorded saves and the reloaded menu are checked.
 * Reset and Unlock All both start the menu scene again, so their tests step some frames before
 * looking at the new objects.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/accounts/auth_manager.h"
#include "game/flow/global_value.h"
#include "game/menus/developer_tools.h"
#include "game/menus/reset_data.h"
#include "menu_fixture.h"

namespace kelp::testing {
namespace {

const std::string kDeveloper = "Menus/StartMenu/Developer Tools/Developer";

class ToolsTest : public MenuSceneTest {
  protected:
    // The flag has to be set before Load, because the section is kept or left out as the scene is
    // built.
    void LoadWithTools() {
        GameSettings::Of(*engine).developerToolsForRun = true;
        Load();
    }
    /// Every object of the scene whose name is `name`, shown or not.
    int CountNamed(const std::string& name) {
        int n = 0;
        for (GameObject* o : engine->AllObjects()) n += o->name == name;
        return n;
    }
    ResetData& tools() { return *Obj(kDeveloper).GetComponent<ResetData>(); }
};

TEST_F(ToolsTest, TheDeveloperSectionIsInTheSceneOnlyWithTheSetting) {
    struct Case {
        const char* what;
        bool setting, forRun, present;
    } cases[] = {
        {"off", false, false, false},
        {"developer.tools", true, false, true},
        {"--dev-tools", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new engine for each row, so no setting carries over from the row before.
        SetUp();
        GameSettings::Of(*engine).developerTools = c.setting;
        GameSettings::Of(*engine).developerToolsForRun = c.forRun;
        Load();
        // Counting by name over the whole scene also catches a section that ended up under another
        // parent, which a path lookup would miss.
        EXPECT_EQ(CountNamed("Developer"), c.present ? 1 : 0);
        for (const char* b : {"Reset", "Unlock All", "Test Mode"})
            EXPECT_EQ(Has(kDeveloper + "/" + b), c.present) << b;
        EXPECT_EQ(ErrorCount(), 0);
    }
}

TEST_F(ToolsTest, TheSectionsButtonsAreOnTheStartMenuForKeysAndPointer) {
    LoadWithTools();
    ASSERT_TRUE(Shown(kDeveloper));
    EXPECT_EQ(Text(kDeveloper + "/Title"), "Developer");
    EXPECT_EQ(Text(kDeveloper + "/Reset"), "Reset");
    EXPECT_EQ(Text(kDeveloper + "/Unlock All"), "Unlock all");
    EXPECT_EQ(Text(kDeveloper + "/Test Mode"), "Test mode");
    Tap(kDeveloper + "/Test Mode");
    EXPECT_EQ(store().GetInt("Coins", 0), 9999);
}

TEST_F(ToolsTest, TestModeGivesBothCurrenciesAndSavesOnce) {
    // Both balances start away from 9999 and from each other, so the amounts below can come from
    // the button alone.
    store().SetInt("Coins", 12);
    store().SetInt("KELPBucks", 3);
    LoadWithTools();
    Tap(kDeveloper + "/Test Mode");
    EXPECT_EQ(store().GetInt("Coins", 0), 9999);
    EXPECT_EQ(store().GetInt("KELPBucks", 0), 9999);
    // An assertion that stops the test, because the loop below reads the first save and there must
    // be one.
    ASSERT_EQ(recordSaves(), 1);
    bool coins = false, bucks = false;
    for (const RecordItem& item : services.record->saves[0]) {
        if (item.first == "coins") coins = std::get<int32_t>(item.second) == 9999;
        if (item.first == "kelpbucks") bucks = std::get<int32_t>(item.second) == 9999;
    }
    EXPECT_TRUE(coins && bucks) << "the save carries the new amounts";
}

TEST_F(ToolsTest, ResetRemovesEverythingAndTheSceneStartsAgainOnTheDefaults) {
    store().SetInt("Coins", 500);
    store().SetInt("KELPBucks", 40);
    store().SetInt("Bullets", 3);
    store().SetInt("WorldUnlocked1", 4);
    store().SetInt("WorldUnlocked2", 1);
    store().SetInt("Character2", 1);
    store().SetString("Player_Username", "Mira");
    LoadWithTools();
    EXPECT_EQ(Text("Menus/StartMenu/Player/Name"), "Mira");
    Tap(kDeveloper + "/Reset");
    // The tap itself clears the store and puts up the loading screen. The current scene is
    // replaced in the frames that follow.
    EXPECT_TRUE(Shown("LoadingScreen"));
    for (const char* key :
         {"Coins", "KELPBucks", "Bullets", "WorldUnlocked2", "Character2", "Player_Username"})
        EXPECT_FALSE(store().HasKey(key)) << key;
    Run(2);
    EXPECT_EQ(engine->currentScene().name, "MainMenu");
    Run(1);
    EXPECT_FALSE(Shown("LoadingScreen"));
    EXPECT_EQ(Text("Menus/StartMenu/Player/Name"), "Guest");
    GlobalValue& v = values();
    EXPECT_EQ(v.SavedCoins(), 0);
    // The store held 3 before the reset; with the key gone the default of 10 is reported.
    EXPECT_EQ(v.SavedSkillShots(), 10);
    EXPECT_EQ(v.SavedKELPBucks(), 0);
    EXPECT_EQ(recordSaves(), 0) << "the online record is left until the next save";
    EXPECT_GE(audio->Count("click"), 1);
    EXPECT_EQ(ErrorCount(), 0);
}

TEST_F(ToolsTest, UnlockAllOpensEveryWorldAndLevelTheMenuReads) {
    LoadWithTools();
    Tap(kDeveloper + "/Unlock All");
    EXPECT_EQ(store().GetInt("WorldReached", 0), 2147483647);
    // Level keys are bare numbers. The samples take in both ends of 1 to 99, and the missing "100"
    // shows where the range stops.
    for (int n : {1, 2, 50, 99}) EXPECT_EQ(store().GetInt(std::to_string(n), 0), 10000) << n;
    EXPECT_FALSE(store().HasKey("100"));
    // Any value of at least 4 would open the four levels of a world, so 10000 is well past the
    // last one.
    for (int w = 1; w <= 3; ++w)
        EXPECT_EQ(store().GetInt("WorldUnlocked" + std::to_string(w), 0), 10000) << w;
    Run(3);
    EXPECT_EQ(engine->currentScene().name, "MainMenu");
    // The rebuilt world panel: worlds 2 and 3 open without a purchase.
    Tap("Menus/StartMenu/Buttons/Play");
    EXPECT_FALSE(Shown("Menus/WorldsChoose/Panel/World 2/Lock"));
    EXPECT_FALSE(Shown("Menus/WorldsChoose/Panel/World 3/Lock"));
    EXPECT_EQ(store().GetInt("KELPBucks", 0), 0);
}

TEST_F(ToolsTest, CheckUsernameShowsTheStoredNameOrLeavesTheScenesText) {
    // `name` is used when `stored` is true. The last row separates a missing key, which leaves
    // "Guest", from a key holding an empty name, which empties the label.
    struct Case {
        const char* what;
        bool stored;
        std::string name, shown;
    } cases[] = {
        {"nobody signed in", false, "", "Guest"},
        {"a stored name", true, "Mira", "Mira"},
        {"a name the label has already", true, "Guest", "Guest"},
        {"an empty stored name", true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.stored) store().SetString("Player_Username", c.name);
        Load();
        EXPECT_EQ(Text("Menus/StartMenu/Player/Name"), c.shown);
    }
}

}  // namespace
}  // namespace kelp::testing
