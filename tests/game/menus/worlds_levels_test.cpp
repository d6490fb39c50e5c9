/*
 * Drives the main menu's world and level panels, mostly by tapping buttons and sometimes by
 * calling their components directly. The store is the shared state: "KELPBucks" is the balance and
 * "WorldUnlocked" plus a number is a world's progress. Panels read it when they are shown, so a
 * test writes to it before opening a panel, or shows the panel again to see a later change.
 * Calling a component directly checks that it refuses by itself, without its button's help. The
 * last tests cover keyboard use, sound and the dialogs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/event_system.h"
#include "game/accounts/auth_manager.h"
#include "game/accounts/ui_manager.h"
#include "game/menus/main_menu_home_scene.h"
#include "game/menus/main_menu_level.h"
#include "game/menus/main_menu_world.h"
#include "game/menus/not_enough_coins.h"
#include "menu_fixture.h"

namespace kelp::testing {
namespace {

const std::string kWorlds = "Menus/WorldsChoose";
const std::string kLevels = "Menus/LevelsChoose";

// A world's button is named with a space, "World 2", while the panel holding its levels is
// "World2" without one. Mixing them up makes Obj throw.
std::string WorldPath(int n) {
    return kWorlds + "/Panel/World " + std::to_string(n);
}
std::string LevelPath(int world, int level) {
    return kLevels + "/Panel/World" + std::to_string(world) + "/Level " + std::to_string(level);
}

class WorldsTest : public MenuSceneTest {
  protected:
    // Valid after a Load, since the object belongs to the menu scene.
    MainMenuHomeScene& home() { return *MainMenuHomeScene::Instance(*engine); }
    MainMenu_World& world(int n) { return *Obj(WorldPath(n)).GetComponent<MainMenu_World>(); }
    /// Home, then the world panel again: every world button is shown anew.
    void ShowWorldsAgain() {
        home().OpenStartMenu();
        home().OpenWorldChoose();
        Run(1);
    }
    /// Until the other worlds' levels exist, their scenes are borrowed from World 1's.
    void AddWorldScenes(int world) {
        for (int l = 1; l <= 4; ++l)
            engine->scenes().Add("level-" + std::to_string(world) + "-" + std::to_string(l),
                                 "levels/level-1-" + std::to_string(l) + ".tmj");
    }
    // What a level button offers. The number and the lock stand in for each other: an open level
    // shows its number, a closed one its lock.
    struct LevelLook {
        bool playable;
        bool numberShown;
        bool lockShown;
    };
    LevelLook Level(int w, int l) {
        return {Button(LevelPath(w, l)).interactable, Shown(LevelPath(w, l) + "/Number"),
                Shown(LevelPath(w, l) + "/Lock")};
    }
};

TEST_F(WorldsTest, TheMenuStartsOnTheStartMenuWithTheAccountObjectPointedAtIt) {
    Load();
    EXPECT_TRUE(Shown("Menus/StartMenu"));
    for (const char* hidden : {"Menus/WorldsChoose", "Menus/LevelsChoose", "CharacterChoose",
                               "KelpBucksTopup", "NotifPanel", "LoadingScreen"})
        EXPECT_FALSE(Shown(hidden)) << hidden;
    MainMenuHomeScene& h = home();
    // Stops here if either is missing, because the next lines go through both pointers.
    ASSERT_TRUE(h.uiManager && h.authManager);
    EXPECT_EQ(h.uiManager->userDataUI.get(), engine->FindWithTag("StartMenu"));
    EXPECT_EQ(h.authManager->usernameField.get(), TextOf(*engine->FindWithTag("PlayerName")));
    EXPECT_EQ(ErrorCount(), 0);
}

TEST_F(WorldsTest, WorldAndLevelLocksFollowTheStore) {
    // The stored value is the highest open level: with "WorldUnlocked2" at 3, levels 1 to 3 are
    // playable and 4 is locked. A value beyond the last level, such as 10000, opens all four.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int>> stored;
        int world;
        std::vector<bool> playable;  // levels 1-4
    } cases[] = {
        {"fresh store: world 1, level 1", {}, 1, {true, false, false, false}},
        {"world 1 at 3", {{"WorldUnlocked1", 3}}, 1, {true, true, true, false}},
        {"WorldUnlocked2 = 3", {{"WorldUnlocked2", 3}}, 2, {true, true, true, false}},
        {"world 3 bought", {{"WorldUnlocked3", 1}}, 3, {true, false, false, false}},
        {"past the last level", {{"WorldUnlocked2", 10000}}, 2, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // Worlds 2 and 3 need scenes here; otherwise their levels would be locked whatever the
        // store says.
        AddWorldScenes(2);
        AddWorldScenes(3);
        for (auto& [k, v] : c.stored) store().SetInt(k, v);
        Load();
        home().OpenWorldChoose();
        Run(1);
        for (int n = 1; n <= 3; ++n) {
            // World 1 is open with nothing stored. The others need a value above 0, and until then
            // they show both a lock and a price.
            const bool open = n == 1 || store().GetInt("WorldUnlocked" + std::to_string(n), 0) > 0;
            EXPECT_EQ(world(n).itemIsUnlocked, open) << "world " << n;
            EXPECT_EQ(Shown(WorldPath(n) + "/Lock"), !open) << "world " << n;
            EXPECT_EQ(Shown(WorldPath(n) + "/Price"), !open) << "world " << n;
        }
        // The label is read whether or not it is shown, so this holds in the rows where the world
        // is already open.
        EXPECT_EQ(Text(WorldPath(2) + "/Price"), "500");
        EXPECT_EQ(Text(WorldPath(3) + "/Price"), "1000");
        home().OpenWorld(c.world);
        Run(1);
        // At least 1, not exactly 1: a row that stored 3 must keep it. It holds for the rows that
        // open another world too.
        EXPECT_GE(store().GetInt("WorldUnlocked1", 0), 1) << "world 1's first level is stored";
        for (int l = 1; l <= 4; ++l) {
            LevelLook look = Level(c.world, l);
            EXPECT_EQ(look.playable, c.playable[l - 1]) << "level " << l;
            EXPECT_EQ(look.numberShown, c.playable[l - 1]) << "level " << l;
            EXPECT_EQ(look.lockShown, !c.playable[l - 1]) << "level " << l;
            if (look.numberShown) {
                EXPECT_EQ(Text(LevelPath(c.world, l) + "/Number"), std::to_string(l));
            }
        }
        EXPECT_EQ(ErrorCount(), 0);
    }
}

TEST_F(WorldsTest, AFreshStoreOpensWorldOnesFirstLevelAndStoresIt) {
    Load();
    home().OpenWorldChoose();
    Tap(WorldPath(1));
    EXPECT_TRUE(Shown(LevelPath(1, 1)));
    EXPECT_FALSE(Shown(kWorlds));
    EXPECT_EQ(store().GetInt("WorldUnlocked1", 0), 1);
    EXPECT_TRUE(Level(1, 1).playable);
    EXPECT_FALSE(Level(1, 2).playable);
    // Opened behind the panel's back (a record load after sign-in): at the next show.
    store().SetInt("WorldUnlocked1", 2);
    // A passing frame does not read the store again, so level 2 stays closed until the panel is
    // left and opened anew.
    Run(1);
    EXPECT_FALSE(Level(1, 2).playable);
    Tap(kLevels + "/Panel/Worlds");
    Tap(WorldPath(1));
    EXPECT_TRUE(Level(1, 2).playable);
    EXPECT_FALSE(Level(1, 3).playable);
}

TEST_F(WorldsTest, ALevelWhoseSceneIsMissingIsLockedAndNeverLoads) {
    // World 2 bought and played through, but its buttons name scenes the game does not have.
    store().SetInt("WorldUnlocked2", 4);
    Load();
    // The names are changed before OpenWorld because the locks are settled when the buttons are
    // shown. The progress of 4 would otherwise allow all four levels, leaving the missing scene as
    // the sole reason for a lock.
    for (int l = 1; l <= 4; ++l)
        Obj(LevelPath(2, l)).GetComponent<MainMenu_Level>()->loadscene =
            "level-2-" + std::to_string(l) + "-missing";
    home().OpenWorld(2);
    Run(1);
    for (int l = 1; l <= 4; ++l) {
        LevelLook look = Level(2, l);
        EXPECT_FALSE(look.playable) << l;
        EXPECT_TRUE(look.lockShown) << l;
    }
    Tap(LevelPath(2, 1));
    Run(3);
    EXPECT_EQ(engine->currentScene().name, "MainMenu");
    EXPECT_FALSE(Shown("LoadingScreen"));
    // Called some other way it refuses too, with one error.
    Obj(LevelPath(2, 1)).GetComponent<MainMenu_Level>()->LoadScene();
    Run(3);
    EXPECT_EQ(engine->currentScene().name, "MainMenu");
    // The count covers the whole test, so the earlier tap on the locked button logged nothing and
    // the direct call logged the one error.
    EXPECT_EQ(ErrorCount(), 1);
}

TEST_F(WorldsTest, ALevelButtonLoadsItsSceneWithTheChoiceRecorded) {
    store().SetInt("WorldUnlocked1", 2);
    Load();
    home().OpenWorld(1);
    Run(1);
    // A value no world has, so the 1 expected below must have been written by the tap.
    values().worldPlaying = 9;
    Tap(LevelPath(1, 2));
    EXPECT_TRUE(Shown("LoadingScreen"));
    // The choice is recorded at once, while the loading screen is up and before the level's scene
    // takes over.
    EXPECT_EQ(values().worldPlaying, 1);
    EXPECT_EQ(values().levelPlaying, 2);
    Run(2);
    EXPECT_EQ(engine->currentScene().name, "level-1-2");
}

TEST_F(WorldsTest, AWorldIsClickableWhenAffordableByTheBalanceReadAtItsShow) {
    // One short of world 2's price of 500.
    store().SetInt("KELPBucks", 499);
    Load();
    home().OpenWorldChoose();
    Run(1);
    EXPECT_FALSE(Button(WorldPath(2)).interactable);
    store().SetInt("KELPBucks", 500);  // a top-up while the panel is shown
    Run(1);
    EXPECT_FALSE(Button(WorldPath(2)).interactable);
    ShowWorldsAgain();
    // A balance equal to the price is enough: 500 buys world 2, while world 3 at 1000 stays out of
    // reach.
    EXPECT_TRUE(Button(WorldPath(2)).interactable);
    EXPECT_FALSE(Button(WorldPath(3)).interactable);
}

TEST_F(WorldsTest, BuyingAWorldSpendsItsPriceOnceSavesAndStaysOnTheWorldPanel) {
    store().SetInt("KELPBucks", 800);
    Load();
    home().OpenWorldChoose();
    Run(1);
    Tap(WorldPath(2));
    // 800 less the price of 500. The fallback of -1 would show up a key that had gone missing,
    // which a fallback of 0 could hide.
    EXPECT_EQ(store().GetInt("KELPBucks", -1), 300);
    EXPECT_EQ(store().GetInt("WorldUnlocked2", -1), 1);
    EXPECT_EQ(recordSaves(), 1);
    // The click that buys does not also open the world; the player stays on the world panel.
    EXPECT_TRUE(Shown(kWorlds));
    EXPECT_FALSE(Shown(kLevels));
    EXPECT_FALSE(Shown(WorldPath(2) + "/Lock"));
    EXPECT_FALSE(Shown(WorldPath(2) + "/Price"));
    // The next click opens it; nothing more is spent.
    Tap(WorldPath(2));
    EXPECT_TRUE(Shown(kLevels));
    EXPECT_TRUE(Shown(kLevels + "/Panel/World2"));
    EXPECT_FALSE(Shown(kLevels + "/Panel/World1"));
    EXPECT_EQ(store().GetInt("KELPBucks", -1), 300);
    EXPECT_EQ(recordSaves(), 1);
}

TEST_F(WorldsTest, TwoAffordableWorldsCannotBothBeBoughtWithTheSameBalance) {
    store().SetInt("KELPBucks", 800);
    Load();
    // Set before the panel is opened, because affordability is worked out when the buttons are
    // shown.
    world(3).price = 500;  // two worlds at 500, 800 held
    home().OpenWorldChoose();
    Run(1);
    ASSERT_TRUE(Button(WorldPath(3)).interactable);
    Tap(WorldPath(2));
    Run(1);
    // 300 is left, less than world 3's 500, and the button changes without the panel being shown
    // again. So a purchase has to refresh the other worlds as well as its own.
    EXPECT_FALSE(Button(WorldPath(3)).interactable) << "the purchase refreshed world 3";
    // A click that was already on its way (or any other call) finds 300 and buys nothing.
    world(3).PurchaseWorld();
    EXPECT_EQ(store().GetInt("KELPBucks", -1), 300);
    EXPECT_FALSE(store().HasKey("WorldUnlocked3"));
    EXPECT_EQ(recordSaves(), 1);
    // A balance changed behind the panel's back is the one spent.
    store().SetInt("KELPBucks", 600);
    // The purchase reads the balance at the moment of the call: 600 less 500 leaves 100. It goes
    // through although the button was last seen disabled, so the check in PurchaseWorld does not
    // rest on the button.
    world(3).PurchaseWorld();
    EXPECT_EQ(store().GetInt("KELPBucks", -1), 100);
    EXPECT_EQ(store().GetInt("WorldUnlocked3", -1), 1);
}

TEST_F(WorldsTest, AWorldWithANegativePriceIsOneErrorAndNotForSale) {
    store().SetInt("KELPBucks", 100);
    // Load would also run the first frame. The scene is loaded and stepped separately so that the
    // price can be changed before the button's Start sees it.
    ASSERT_TRUE(engine->LoadSceneNow("MainMenu"));
    world(2).price = -400;  // as bad scene data would set it, before the button starts
    engine->Frame();
    home().OpenWorldChoose();
    Run(1);
    EXPECT_EQ(ErrorCount(), 1);
    EXPECT_FALSE(Button(WorldPath(2)).interactable);
    world(2).PurchaseWorld();
    // Subtracting a price of -400 would have raised the balance from 100 to 500, so the purchase
    // must be refused before any sum is done.
    EXPECT_EQ(store().GetInt("KELPBucks", -1), 100);
    EXPECT_FALSE(store().HasKey("WorldUnlocked2"));
    EXPECT_EQ(recordSaves(), 0);
}

TEST_F(WorldsTest, AComingSoonWorldIsNeverClickableWhateverIsHeld) {
    // Both ways in are offered, a balance above the listed prices and a stored unlock, and neither
    // may open the world.
    store().SetInt("KELPBucks", 9999);
    store().SetInt("WorldUnlocked4", 1);
    Load();
    home().OpenWorldChoose();
    Run(1);
    MainMenu_World& soon = world(4);
    ASSERT_TRUE(soon.comingSoon);
    EXPECT_FALSE(Button(WorldPath(4)).interactable);
    EXPECT_TRUE(Shown(WorldPath(4) + "/Lock"));
    // An ordinary locked world shows its price beside the lock. This one is not for sale and shows
    // the lock alone.
    EXPECT_FALSE(Shown(WorldPath(4) + "/Price"));
    // Called directly, since the disabled button would not pass a click on.
    soon.ChooseWorld();
    Run(1);
    EXPECT_TRUE(Shown(kWorlds));
    EXPECT_EQ(store().GetInt("KELPBucks", -1), 9999);
    EXPECT_EQ(ErrorCount(), 0);
}

TEST_F(WorldsTest, UnlockingAWorldNeverLowersItsProgress) {
    store().SetInt("WorldUnlocked2", 3);
    Load();
    home().OpenWorldChoose();
    Run(1);
    world(2).UnlockWorld();
    // Unlocking stores 1 for a world that has nothing, as world 3 shows below, but must not
    // overwrite the 3 already reached here.
    EXPECT_EQ(store().GetInt("WorldUnlocked2", -1), 3);
    world(3).UnlockWorld();
    EXPECT_EQ(store().GetInt("WorldUnlocked3", -1), 1);
}

TEST_F(WorldsTest, PanelSwitchingHidesWhatItLeavesAndAWorldPastTheListIsOneError) {
    Load();
    home().OpenWorld(2);
    EXPECT_TRUE(Shown(kLevels + "/Panel/World2"));
    EXPECT_FALSE(Shown(kLevels + "/Panel/World1"));
    EXPECT_FALSE(Shown(kLevels + "/Panel/World3"));
    // Level panels exist for worlds 1 to 3, so 0 and 4 lie just outside on either side.
    for (int bad : {0, 4, -1}) {
        // Cleared each time so that the count belongs to this one call.
        log::ClearCaptured();
        home().OpenWorld(bad);
        EXPECT_EQ(ErrorCount(), 1) << bad;
        EXPECT_TRUE(Shown(kLevels + "/Panel/World2")) << "nothing changed";
    }
    // Home from a level panel leaves nothing of it over the start menu.
    home().OpenStartMenu();
    EXPECT_TRUE(Shown("Menus/StartMenu"));
    EXPECT_FALSE(Shown(kLevels));
    EXPECT_FALSE(Shown(kWorlds));
    home().OpenCharacterChoose();
    EXPECT_TRUE(Shown("CharacterChoose"));
    // Going home closes the character panel too, not just the world and level panels.
    home().OpenStartMenu();
    EXPECT_FALSE(Shown("CharacterChoose"));
    home().OpenTopupKelpBucks();
    EXPECT_TRUE(Shown("KelpBucksTopup"));
    home().CloseTopupKelpBucks();
    EXPECT_FALSE(Shown("KelpBucksTopup"));
}

TEST_F(WorldsTest, EveryPanelHasItsWayBackHome) {
    Load();
    home().OpenWorldChoose();
    Run(1);
    Tap(kWorlds + "/Panel/Home");
    EXPECT_TRUE(Shown("Menus/StartMenu"));
    EXPECT_FALSE(Shown(kWorlds));
    home().OpenWorld(1);
    Run(1);
    Tap(kLevels + "/Panel/Worlds");
    EXPECT_TRUE(Shown(kWorlds));
    EXPECT_FALSE(Shown(kLevels));
    home().OpenWorld(1);
    Run(1);
    Tap(kLevels + "/Panel/Home");
    EXPECT_TRUE(Shown("Menus/StartMenu"));
    EXPECT_FALSE(Shown(kLevels));
    // Escape (the controller's east) takes the panel's way back.
    home().OpenWorld(1);
    Run(1);
    InputFrame esc;
    // The level panel was opened straight from the start menu, yet Escape leads to the world
    // panel: the way back is fixed by the panel, not by where the player came from.
    esc.Press(Key::Escape);
    engine->Frame(esc);
    Run(1);
    EXPECT_TRUE(Shown(kWorlds));
}

TEST_F(WorldsTest, KeysAloneReachALevel) {
    // Makes world 2 open, so that Enter on it leads to its levels and does not try to buy it.
    store().SetInt("WorldUnlocked2", 1);
    AddWorldScenes(2);
    Load();
    // One frame with the key pressed and one without, so that a second press of the same key
    // counts as a new one.
    auto press = [&](Key k) {
        InputFrame f;
        f.Press(k);
        engine->Frame(f);
        Run(1);
    };
    UIEventSystem* events = UIEventSystem::Instance(*engine);
    ASSERT_TRUE(events);
    EXPECT_EQ(events->selected(), &Button("Menus/StartMenu/Buttons/Play"));
    press(Key::Enter);
    ASSERT_TRUE(Shown(kWorlds));
    EXPECT_EQ(events->selected(), &Button(WorldPath(1)));
    press(Key::Right);
    EXPECT_EQ(events->selected(), &Button(WorldPath(2)));
    press(Key::Enter);
    ASSERT_TRUE(Shown(kLevels + "/Panel/World2"));
    EXPECT_EQ(events->selected(), &Button(LevelPath(2, 1))) << "a button of the world shown";
    press(Key::Escape);
    EXPECT_TRUE(Shown(kWorlds));
    press(Key::Escape);
    EXPECT_TRUE(Shown("Menus/StartMenu"));
    // Two presses go from the start menu to world 1's levels. This relies on the selection
    // returning to Play and then to World 1 as each panel is shown.
    press(Key::Enter);
    press(Key::Enter);
    ASSERT_TRUE(Shown(kLevels + "/Panel/World1"));
    EXPECT_EQ(events->selected(), &Button(LevelPath(1, 1)));
    // Space works on the selected button just as Enter does.
    press(Key::Space);
    Run(1);
    EXPECT_EQ(engine->currentScene().name, "level-1-1");
    EXPECT_EQ(ErrorCount(), 0);
}

TEST_F(WorldsTest, TheMenuPlaysItsMusicAndTheSoundSwitchTurnsAllSoundOffAndOn) {
    Load();
    EXPECT_EQ(audio->music, "menu");
    const std::string sound = "Menus/StartMenu/Sound";
    UIImage* icon = Obj(sound + "/Icon").GetComponent<UIImage>();
    ASSERT_TRUE(icon && icon->sprite);
    EXPECT_EQ(icon->sprite->name, "ui-sound-on");
    Tap(sound);
    EXPECT_EQ(audio->masterVolume(), 0);
    EXPECT_EQ(icon->sprite->name, "ui-sound-off");
    Tap(sound);
    EXPECT_EQ(audio->masterVolume(), 1);
    EXPECT_EQ(icon->sprite->name, "ui-sound-on");
    // Shown again with the sound off, the switch says so.
    audio->SetMasterVolume(0);
    Load();
    // Looked up afresh, because `icon` points into the scene that was just replaced.
    EXPECT_EQ(Obj(sound + "/Icon").GetComponent<UIImage>()->sprite->name, "ui-sound-off");
}

TEST_F(WorldsTest, TheHelpAndNotEnoughPanelsOpenAndCloseAndKeepClicksOffTheMenu) {
    Load();
    EXPECT_FALSE(Shown("Menus/Help"));
    EXPECT_FALSE(Shown("NotEnoughCoins/Dialog"));
    Tap("Menus/StartMenu/Buttons/Help");
    EXPECT_TRUE(Shown("Menus/Help"));
    Tap("Menus/Help/Panel/Close");
    EXPECT_FALSE(Shown("Menus/Help"));
    // What the shop and the conversion call when a price is more than the player holds.
    NotEnoughCoins* notEnough = NotEnoughCoins::Instance(*engine);
    ASSERT_TRUE(notEnough);
    notEnough->ShowUp();
    Run(1);
    EXPECT_TRUE(Shown("NotEnoughCoins/Dialog"));
    Tap("Menus/StartMenu/Buttons/Play");  // beneath the modal dialog: nothing
    EXPECT_FALSE(Shown(kWorlds));
    Tap("NotEnoughCoins/Dialog/Panel/OK");
    EXPECT_FALSE(Shown("NotEnoughCoins/Dialog"));
    // The same tap now works, which shows that the dialog was what stopped it before.
    Tap("Menus/StartMenu/Buttons/Play");
    EXPECT_TRUE(Shown(kWorlds));
    EXPECT_EQ(ErrorCount(), 0);
}

TEST_F(WorldsTest, TheTopUpResultPanelSaysWhatHappened) {
    Load();
    home().OpenSuccessfulTopupPanel(250);
    EXPECT_TRUE(Shown("NotifPanel"));
    EXPECT_EQ(Text("NotifPanel/Panel/Title"), "YOU GOT 250 KELP BUCKS!");
    EXPECT_EQ(Text("NotifPanel/Panel/Subtitle"), "Thanks for purchasing!");
    home().CloseTopupPanel();
    EXPECT_FALSE(Shown("NotifPanel"));
    // Success and failure share one panel, so both lines of text must be replaced or the earlier
    // message would remain.
    home().OpenFailedTopupPanel();
    EXPECT_EQ(Text("NotifPanel/Panel/Title"), "PURCHASE CANCELLED");
    EXPECT_EQ(Text("NotifPanel/Panel/Subtitle"), "Transaction Failed!");
    Tap("NotifPanel/Panel/OK");
    EXPECT_FALSE(Shown("NotifPanel"));
}

}  // namespace
}  // namespace kelp::testing
