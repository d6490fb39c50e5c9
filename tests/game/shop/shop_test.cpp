// The shop: buying and equipping characters, weapons and skills through the one buy/equip
// button, what each entry shows, and the scene data that must not sell.
#include "engine/core/input_frame.h"
#include "game/menus/character_holder.h"
#include "game/menus/main_menu_chracter_choose.h"
#include "game/menus/s_shop_manager.h"
#include "game/menus/s_shop_purchcase.h"
#include "tests/game/shop/menu_fixture.h"

namespace kelp::testing {
namespace {

// Plays the shop on the loaded menu scene and checks it from both ends: what the panels show and
// what the key-value store holds afterwards. A test usually writes balances and ownership first,
// then loads the scene, opens the shop from the start menu and taps an entry, which arms the
// buy/equip button with that item. Pressing the button changes coins, ownership or the equipped
// id, and asks for a record save. Table tests call Fresh() for each row, because the store and the
// services keep what the row before wrote.
const std::string kShop = "CharacterChoose";
const std::string kBuy = "CharacterChoose/Details/Buy";

class ShopTest : public MenuTestBase {
  protected:
    /// The store as the local reset leaves it: item 1 of each kind owned and equipped.
    void AfterLocalReset(int coins, int kelpBucks = 0) {
        // Owned and equipped are separate keys: 1 under "Character1" means owned, while
        // "choosenCharacterID" holds the id in use. Both must be written for item 1 to show as
        // "Equipped".
        for (const char* k : {"Character1", "Weapon1", "Skill1"}) store().SetInt(k, 1);
        for (const char* k : {"choosenCharacterID", "choosenWeaponID", "choosenSkillID"})
            store().SetInt(k, 1);
        store().SetInt("Coins", coins);
        store().SetInt("KELPBucks", kelpBucks);
    }
    // The frame after the click lets the panel show. The ASSERT leaves only this helper, so a
    // calling test still runs on after a failure here.
    void OpenShop() {
        Click("Menus/StartMenu/Buttons/Shop");
        Run(1);
        ASSERT_TRUE(Shown(kShop));
    }
    // The path of an entry inside a tab's panel: ("Characters", "Char 2") gives
    // "CharacterChoose/Characters/Char 2". The tab buttons themselves lie under
    // "CharacterChoose/Tabs/".
    std::string Entry(const char* tab, const std::string& name) {
        return kShop + "/" + tab + "/" + name;
    }
    void Tap(const char* tab, const std::string& name) {
        Click(Entry(tab, name));
        Run(1);
    }
    // This one text tells the state of the selected item: a price, "Equip", "Equipped" or "Not
    // Available".
    std::string Label() { return Text(kBuy + "/Text"); }
};

// Takes one item through all its states with 600 coins and a price of 500: the button reads "500",
// then "Equip", then "Equipped".
TEST_F(ShopTest, BuyingAndEquippingCharacterTwoOnAFreshStore) {
    AfterLocalReset(600);
    Load();
    OpenShop();
    // Nothing has been tapped yet: the shop opens on the equipped item, and there is nothing left
    // to do with it, so the button is off.
    EXPECT_EQ(Label(), "Equipped");
    EXPECT_FALSE(Clickable(kBuy));
    EXPECT_EQ(Text("CharacterChoose/Details/Name"), "Kelp");
    EXPECT_TRUE(Logged("Character Equipped: 1"));
    EXPECT_TRUE(Shown("CharacterChoose/Details/Preview/Character 1"));
    EXPECT_FALSE(Shown(Entry("Characters", "Char 1") + "/Lock"));
    EXPECT_TRUE(Shown(Entry("Characters", "Char 2") + "/Lock"));

    Tap("Characters", "Char 2");
    EXPECT_EQ(Label(), "500");
    EXPECT_TRUE(Clickable(kBuy));
    EXPECT_TRUE(Shown("CharacterChoose/Details/Preview Lock"));
    EXPECT_TRUE(Shown("CharacterChoose/Details/Coins Icon"));
    EXPECT_FALSE(Shown("CharacterChoose/Details/KELP Bucks Icon"));

    // Counted just before the press, so that sounds played on the way here do not matter.
    const int clicks = audio->Count("click");
    Click(kBuy);
    EXPECT_EQ(audio->Count("click"), clicks + 1);
    // 600 - 500 = 100. No frame has run since the click, so the payment, the ownership, the new
    // label and the first save all happen within the click itself.
    EXPECT_EQ(store().GetInt("Coins"), 100);
    EXPECT_EQ(store().GetInt("Character2"), 1);
    EXPECT_EQ(store().GetInt("choosenCharacterID"), 1);  // buying does not equip
    EXPECT_EQ(Label(), "Equip");
    EXPECT_EQ(saves(), 1);
    EXPECT_FALSE(Shown("CharacterChoose/Details/Preview Lock"));

    // The same button now takes the equip path: the id changes and the coins stay at 100.
    Click(kBuy);
    EXPECT_EQ(store().GetInt("choosenCharacterID"), 2);
    EXPECT_EQ(Label(), "Equipped");
    EXPECT_FALSE(Clickable(kBuy));
    EXPECT_EQ(store().GetInt("Coins"), 100);
    Run(2);  // record saves go one at a time: the second once the first has its answer
    EXPECT_EQ(saves(), 2);
    EXPECT_TRUE(Logged("Equipped Character: 2"));
    EXPECT_TRUE(Logged("Character Equipped: 2"));
    // Equipping must leave the preview on character 2 alone, with the look of character 1 switched
    // off.
    EXPECT_TRUE(Shown("CharacterChoose/Details/Preview/Character 2"));
    EXPECT_FALSE(Shown("CharacterChoose/Details/Preview/Character 1"));
    EXPECT_EQ(errors(), 0) << CapturedErrors();
}

TEST_F(ShopTest, PricesBalancesAndOwnership) {
    struct Case {
        const char* name;
        const char* tab;
        const char* entry;
        int coins, kelpBucks;
        const char* ownedKey;
        int ownedValue;  // stored before the shop opens; 0: none
        int coinsAfter, kelpBucksAfter;
        bool bought;
        bool notEnough;
    };
    // The first two rows sit on either side of the price of 500: a balance of 500 buys and leaves
    // 0, 499 is refused and stays. The "Char 4" rows show that the two currencies never stand in
    // for each other: 9999 coins do not buy it, 40 KELP Bucks do. "Weapon 2" costs 300, so 350
    // leaves 50.
    const Case cases[] = {
        {"price equal to the balance", "Characters", "Char 2", 500, 0, "Character2", 0, 0, 0, true,
         false},
        {"one coin short", "Characters", "Char 2", 499, 0, "Character2", 0, 499, 0, false, true},
        {"KELP Bucks price, none held", "Characters", "Char 4", 9999, 0, "Character4", 0, 9999, 0,
         false, true},
        {"KELP Bucks price paid in KELP Bucks", "Characters", "Char 4", 0, 40, "Character4", 0, 0,
         0, true, false},
        {"2 under Weapon4 is not owned", "Weapons", "Weapon 4", 0, 30, "Weapon4", 2, 0, 0, true,
         false},
        {"a weapon for coins", "Weapons", "Weapon 2", 350, 0, "Weapon2", 0, 50, 0, true, false},
        {"a skill for coins", "Skills", "Skills 3", 500, 0, "Skill3", 0, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        AfterLocalReset(c.coins, c.kelpBucks);
        // Written before the scene loads, so the shop meets the value from its first frame. A 0
        // leaves the key unwritten.
        if (c.ownedValue) store().SetInt(c.ownedKey, c.ownedValue);
        Load();
        OpenShop();
        // Objects are found by path even while hidden, so the tab has to be opened as a player
        // would, to bring the entry's panel up before the tap.
        Click(std::string("CharacterChoose/Tabs/") + c.tab);
        Run(1);
        Tap(c.tab, c.entry);
        EXPECT_NE(Label(), "Equip");  // not owned, whatever a non-1 value says
        Click(kBuy);
        Run(1);
        EXPECT_EQ(store().GetInt("Coins"), c.coinsAfter);
        EXPECT_EQ(store().GetInt("KELPBucks"), c.kelpBucksAfter);
        // A purchase writes exactly 1, also over the 2 stored under "Weapon4". A refused one must
        // leave the old value alone.
        EXPECT_EQ(store().GetInt(c.ownedKey), c.bought ? 1 : c.ownedValue);
        EXPECT_EQ(Shown("NotEnoughCoins/Dialog"), c.notEnough);
        if (c.bought) {
            EXPECT_EQ(Label(), "Equip");
        }
        // The click and the online copy come whether or not the purchase went through.
        EXPECT_EQ(saves(), 1);
    }
}

// The button keeps a flag, activeObjectIsUnlocked, from the moment the item was selected. The test
// sets it against the store in both directions and expects the store to win.
TEST_F(ShopTest, TheButtonReadsTheStoreAtTheClickNotWhatItWasArmedWith) {
    AfterLocalReset(1000);
    Load();
    OpenShop();
    Tap("Characters", "Char 2");
    Click(kBuy);
    ASSERT_EQ(store().GetInt("Coins"), 500);
    // Armed as not owned (as shown before a purchase elsewhere): the click equips, never buys
    // again.
    s_ShopPurchcase* button = Get<s_ShopPurchcase>(kBuy);
    // "Char 2" was just bought, so false is now stale. The 500 coins left are exactly its price: a
    // second purchase would go through and show as a balance of 0.
    button->activeObjectIsUnlocked = false;
    button->Unlock();
    EXPECT_EQ(store().GetInt("Coins"), 500);
    // Set once more, so that the press through the UI button meets the same stale flag as the
    // direct call did.
    button->activeObjectIsUnlocked = false;
    Click(kBuy);
    EXPECT_EQ(store().GetInt("Coins"), 500);
    EXPECT_EQ(store().GetInt("choosenCharacterID"), 2);

    // Armed as owned, but the store says otherwise (a record load took it away): no equip;
    // it is bought if the coins allow.
    Tap("Characters", "Char 3");
    // Too little for the item, so the purchase that Pick falls back to must end in the dialog. The
    // dialog in turn proves that the store was read and a purchase tried, where trusting the flag
    // would have equipped character 3.
    store().SetInt("Coins", 10);
    button->activeObjectIsUnlocked = true;
    button->Pick();
    EXPECT_EQ(store().GetInt("choosenCharacterID"), 2);
    EXPECT_EQ(store().GetInt("Character3"), 0);
    EXPECT_TRUE(Shown("NotEnoughCoins/Dialog"));
    EXPECT_EQ(errors(), 0) << CapturedErrors();
}

TEST_F(ShopTest, SceneDataThatWouldSellBadlyIsAnErrorAndNotForSale) {
    struct Case {
        const char* name;
        const char* entry;
        // Changes one field of the entry to make the bad case. The lambdas capture nothing, so
        // they convert to a plain function pointer.
        void (*spoil)(MainMenu_ChracterChoose&);
        const char* error;
    };
    const Case cases[] = {
        {"negative price", "Char 3", [](MainMenu_ChracterChoose& e) { e.itemPrice = -500; },
         "negative price -500"},
        {"world item", "Char 3",
         [](MainMenu_ChracterChoose& e) { e.currentItem = ShopKind::world; }, "sells a world"},
        {"id past the last", "Char 3", [](MainMenu_ChracterChoose& e) { e.itemID = 11; },
         "outside 1 to 10"},
        {"coming soon", "Char 3", [](MainMenu_ChracterChoose& e) { e.comingSoon = true; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        AfterLocalReset(5000);
        // Gives the world row a known value to compare with: a sale under the world's key would
        // turn this into 1.
        store().SetInt("WorldUnlocked3", 0);
        Load();
        // Before the shop first shows: as if the scene data said so.
        c.spoil(*Get<MainMenu_ChracterChoose>(Entry("Characters", c.entry)));
        OpenShop();
        Tap("Characters", c.entry);
        // Entries with bad data fall back to the same placeholder as an item that is still to
        // come, so the player sees no broken price or name.
        EXPECT_EQ(Text("CharacterChoose/Details/Name"), "???");
        EXPECT_EQ(Text("CharacterChoose/Details/Description"), "More coming soon !");
        EXPECT_EQ(Label(), "Not Available");
        EXPECT_FALSE(Clickable(kBuy));
        // Calling Unlock skips the interactable check of the button, so the refusal has to hold in
        // the purchase code too. At a price of -500 a sale would raise the coins to 5500.
        Get<s_ShopPurchcase>(kBuy)->Unlock();  // even reached without the button
        EXPECT_EQ(store().GetInt("Coins"), 5000);
        EXPECT_EQ(store().GetInt("Character3"), 0);
        EXPECT_EQ(store().GetInt("WorldUnlocked3"), 0);
        if (*c.error) {
            // Exactly one, though the entry is shown, tapped and sent through Unlock: bad data is
            // reported once, not at every use.
            EXPECT_EQ(errors(), 1) << CapturedErrors();
            EXPECT_NE(CapturedErrors().find(c.error), std::string::npos) << CapturedErrors();
        } else {
            EXPECT_EQ(errors(), 0) << CapturedErrors();
        }
    }
}

TEST_F(ShopTest, AnEntryGoneBeforeTheClickIsOneErrorAndThePurchaseStands) {
    AfterLocalReset(600);
    Load();
    OpenShop();
    Tap("Characters", "Char 2");
    // The tap has already armed the button. The frame that follows completes the removal before
    // the click.
    engine->Destroy(Obj(Entry("Characters", "Char 2")));
    Run(1);
    // The sale works from what the button was armed with, so 600 - 500 = 100 is paid and the item
    // is owned. Only the later search for the entry by name fails, and that must neither undo the
    // sale nor stop the save.
    Click(kBuy);
    EXPECT_EQ(store().GetInt("Character2"), 1);
    EXPECT_EQ(store().GetInt("Coins"), 100);
    EXPECT_EQ(errors(), 1) << CapturedErrors();
    EXPECT_TRUE(Logged("no shop entry named \"Char 2\""));
    EXPECT_EQ(saves(), 1);
}

TEST_F(ShopTest, EveryItemOfEveryKindIsForSaleAndPreviewsItsOwnLook) {
    // The names differ in spelling and cannot be built from one another: the entry is "Skills 3",
    // its key "Skill3" and its preview "Skill 3".
    struct Kind {
        const char* tab;
        const char* prefix;
        const char* owned;
        const char* equipped;
        const char* preview;
    };
    const Kind kinds[] = {{"Characters", "Char ", "Character", "choosenCharacterID", "Character "},
                          {"Weapons", "Weapon ", "Weapon", "choosenWeaponID", "Weapon "},
                          {"Skills", "Skills ", "Skill", "choosenSkillID", "Skill "}};
    // Three kinds of ten items make 30 runs, each on a new game that owns and equips the item
    // under test.
    for (int t = 0; t < 3; ++t) {
        const Kind& k = kinds[t];
        for (int id = 1; id <= 10; ++id) {
            SCOPED_TRACE(std::string(k.tab) + " " + std::to_string(id));
            Fresh();
            AfterLocalReset(0);
            store().SetInt(k.owned + std::to_string(id), 1);
            store().SetInt(k.equipped, id);
            Load();
            OpenShop();
            // Tabs count from 1, so t = 0 opens tab 1, the characters.
            Get<s_ShopManager>(kShop)->openTab(t + 1);
            Run(1);
            Tap(k.tab, k.prefix + std::to_string(id));
            EXPECT_EQ(Label(), "Equipped");
            EXPECT_NE(Text("CharacterChoose/Details/Name"), "???");
            const std::string preview =
                "CharacterChoose/Details/Preview/" + std::string(k.preview) + std::to_string(id);
            EXPECT_TRUE(Shown(preview));
            Run(30);  // the preview plays its clip
            int shownPreviews = 0;
            // Counts looks that are switched on themselves; "Backdrop" stays on behind them and is
            // left out. Together with the check above, a count of 1 means the right look and no
            // other.
            for (GameObject* p : Obj("CharacterChoose/Details/Preview")->children())
                if (p->activeSelf() && p->name != "Backdrop") ++shownPreviews;
            EXPECT_EQ(shownPreviews, 1);
            EXPECT_EQ(errors(), 0) << CapturedErrors();
        }
    }
}

TEST_F(ShopTest, TabsShowOnePanelAndATabPastTheLastIsOneError) {
    Load();
    OpenShop();
    EXPECT_TRUE(Shown("CharacterChoose/Characters"));
    EXPECT_FALSE(Shown("CharacterChoose/Weapons"));
    Click("CharacterChoose/Tabs/Skills");
    Run(1);
    EXPECT_TRUE(Shown("CharacterChoose/Skills"));
    EXPECT_FALSE(Shown("CharacterChoose/Characters"));
    s_ShopManager* tabs = Get<s_ShopManager>(kShop);
    EXPECT_EQ(tabs->activeTab, 3);
    UIPanel* skills = Get<UIPanel>("CharacterChoose/Tabs/Skills");
    UIPanel* weapons = Get<UIPanel>("CharacterChoose/Tabs/Weapons");
    // Only the red channel is compared, which is enough as long as the active and inactive colours
    // differ in it.
    EXPECT_EQ(skills->color.r, tabs->activeTabColor.r);
    EXPECT_NE(weapons->color.r, tabs->activeTabColor.r);
    // One past each end of the range 1 to 3. Each call logs its own error and leaves the open
    // panel and activeTab as they were.
    tabs->openTab(4);
    tabs->openTab(0);
    EXPECT_EQ(errors(), 2) << CapturedErrors();
    EXPECT_TRUE(Shown("CharacterChoose/Skills"));
    EXPECT_EQ(tabs->activeTab, 3);
}

TEST_F(ShopTest, TheMarketplaceButtonOpensTheConfiguredAddress) {
    GameSettings::Of(*engine).shop.marketplaceLink = "https://example.org/kelp-market";
    Load();
    OpenShop();
    Click("CharacterChoose/Marketplace");
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(opener->opened[0], "https://example.org/kelp-market");
    // An address that is not the web's is refused with an error, and nothing opens.
    GameSettings::Of(*engine).shop.marketplaceLink = "file:///etc/passwd";
    Click("CharacterChoose/Marketplace");
    // The link was changed after the scene had loaded, so the count staying at 1 also shows that
    // the setting is read at each click.
    EXPECT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(errors(), 1);
    EXPECT_TRUE(Logged("only http and https"));
}

TEST_F(ShopTest, TheCurrencyLabelsFollowTheStoreAndCreateTheirKeys) {
    Load();
    OpenShop();
    Run(1);
    // Nothing was stored before the load: coins show as 0, while the shots start at 10 and that 10
    // is written under "Bullets".
    EXPECT_EQ(Text("CharacterChoose/Wallet/Coins"), "0");
    EXPECT_EQ(Text("CharacterChoose/Wallet/Shots"), "10");
    EXPECT_EQ(store().GetInt("Bullets"), 10);
    // Written straight to the store without telling the label, which must pick it up within one
    // frame.
    store().SetInt("KELPBucks", 42);
    Run(1);
    EXPECT_EQ(Text("CharacterChoose/Wallet/KELP Bucks"), "42");
}

TEST_F(ShopTest, KeysWorkTheShopAndEscapeLeavesIt) {
    AfterLocalReset(600);
    Load();
    OpenShop();
    // One frame carries the key and the next has no input, so two presses in a row count as two
    // and not as one held key.
    auto press = [&](Key k) {
        InputFrame in;
        in.Press(k);
        engine->Frame(in);
        Run(1);
    };
    // The first tab is selected; Enter on it, then down to the items and along to Char 2.
    press(Key::Enter);
    EXPECT_TRUE(Shown("CharacterChoose/Characters"));
    press(Key::Down);
    press(Key::Right);
    press(Key::Enter);
    EXPECT_EQ(Text("CharacterChoose/Details/Name"), "Marina");
    press(Key::Escape);
    EXPECT_FALSE(Shown(kShop));
    EXPECT_TRUE(Shown("Menus/StartMenu"));
    EXPECT_EQ(errors(), 0) << CapturedErrors();
}

// The holder outlives the scene that made it. Loading the scene again must not leave a second one
// beside it.
TEST_F(ShopTest, TheCharacterHolderIsKeptOnceAcrossSceneLoads) {
    Load();
    ASSERT_NE(CharacterHolder::Instance(*engine), nullptr);
    GameObject* first = &CharacterHolder::Instance(*engine)->gameObject();
    ASSERT_TRUE(engine->LoadSceneNow("MainMenu"));
    Run(2);
    int holders = 0;
    // Objects marked for removal are skipped, since they are already on their way out.
    for (GameObject* o : engine->AllObjects())
        if (o->name == "CharacterHolder" && !o->markedForRemoval()) ++holders;
    EXPECT_EQ(holders, 1);
    // The survivor has to be the first holder and not a newer one, so pointers to it stay good
    // across loads.
    EXPECT_EQ(&CharacterHolder::Instance(*engine)->gameObject(), first);
}

}  // namespace
}  // namespace kelp::testing
