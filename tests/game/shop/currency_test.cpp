// Converting coins into skill shots and KELP Bucks, and buying a life or a skill shot: the
// typed quantity, prices worked out wide, balances read again at the submit.
#include <climits>

#include "engine/ui/input_field.h"
#include "game/menus/convert_resources.h"
#include "game/menus/main_menu_shop_items.h"
#include "game/menus/my_functions.h"
#include "tests/game/shop/menu_fixture.h"

namespace kelp::testing {
namespace {

// Widget paths in the menu scene. The conversion panel and the item shop both sit under the top-up
// screen, so the tests open that one first.
const std::string kPanel = "KelpBucksTopup/Convert/Panel";
const std::string kItems = "KelpBucksTopup/Panel/Items";

// Plays the shop as a user would, by clicking and typing in the loaded menu, and reads the results
// from the store. Values set in the store before Load() are what the menu starts with; those set
// later stand for changes made elsewhere.
class CurrencyTest : public MenuTestBase {
  protected:
    void OpenTopup() {
        Click("Menus/StartMenu/Buttons/KELP Bucks");
        Run(1);
        ASSERT_TRUE(Shown("KelpBucksTopup"));
    }
    /// Opens the conversion for skill shots (0) or KELP Bucks (1).
    void OpenConversion(int what) {
        // The panel is reached through the top-up screen and its buttons, so these tests cover the
        // way the selection is passed on as well.
        OpenTopup();
        Click(what == 0 ? "KelpBucksTopup/Panel/To Shots" : "KelpBucksTopup/Panel/To KELP Bucks");
        Run(1);
        ASSERT_TRUE(Shown(kPanel));
    }
    UIInputField& Field() { return *Get<UIInputField>(kPanel + "/Quantity"); }
    // Goes through the field's own typing, so the digit filter and the length limit apply. The
    // frame after it lets the price and the button follow the new text.
    void Type(const std::string& text) {
        Field().Type(text);
        Run(1);
    }
    std::string Price() { return Text(kPanel + "/Price"); }
    bool SubmitOn() { return Clickable(kPanel + "/Buy"); }
    ConvertResources& convert() { return *Get<ConvertResources>("KelpBucksTopup/Convert"); }
};

TEST_F(CurrencyTest, TwelveSkillShotsAtFiveCoinsEach) {
    store().SetInt("Coins", 100);
    Load();
    OpenConversion(0);
    EXPECT_EQ(Text(kPanel + "/Title"), "Buy more skill shots?");
    // No skill shots are stored, and the panel counts the 10 that a fresh store stands for. The
    // purchase builds on them: 10 + 12 = 22.
    EXPECT_EQ(Text(kPanel + "/Current"), "Current Amount: 10");
    // An empty field shows 00, while a typed zero shows 0, as the table below checks. Neither can
    // be submitted.
    EXPECT_EQ(Price(), "00");
    EXPECT_FALSE(SubmitOn());
    Type("12");
    EXPECT_EQ(Price(), "60");
    EXPECT_TRUE(SubmitOn());
    Click(kPanel + "/Buy");
    EXPECT_EQ(store().GetInt("Coins"), 40);
    EXPECT_EQ(store().GetInt("Bullets"), 22);
    // A purchase empties the field, which also switches the button off, so a second click cannot
    // buy the same amount again.
    EXPECT_EQ(Price(), "00");
    EXPECT_EQ(Field().text, "");
    EXPECT_FALSE(SubmitOn());
    EXPECT_EQ(Text(kPanel + "/Current"), "Current Amount: 22");
    EXPECT_TRUE(Shown(kPanel));  // the panel stays open
    EXPECT_EQ(saves(), 1);
    EXPECT_EQ(errors(), 0) << CapturedErrors();
}

TEST_F(CurrencyTest, TypedQuantitiesAndWhatTheyCost) {
    struct Case {
        const char* name;
        int what;  // 0 skill shots, 1 KELP Bucks
        int coins;
        int stock;  // stored before, -1: none
        const char* typed;
        const char* field;
        const char* price;
        bool submit;
        int coinsAfter, stockAfter;
    };
    // The button depends on the quantity and not on the coins: 123 shots cost 615 and can be
    // submitted with 100 coins, but the submit then changes nothing. The large rows sit on the
    // edges of int: 429496730 * 5 is 2147483650, negative if kept in 32 bits, so it would look
    // affordable. With a stock of INT_MAX - 5, five more fit exactly and six do not.
    const Case cases[] = {
        {"letters and signs do nothing", 0, 100, 10, "1a2-+ 3", "123", "615", true, 100, 10},
        {"digits of another script do not enter", 0, 100, 10, "\xd9\xa1\xd9\xa2", "", "00", false,
         100, 10},
        {"empty field", 0, 100, 10, "", "", "00", false, 100, 10},
        {"zero", 0, 100, 10, "0", "0", "0", false, 100, 10},
        {"the price equal to the coins", 0, 60, 10, "12", "12", "60", true, 0, 22},
        {"KELP Bucks at 100 coins each", 1, 250, 5, "2", "2", "200", true, 50, 7},
        {"not enough coins", 1, 99, 5, "1", "1", "100", true, 99, 5},
        {"a product that wraps in 32 bits", 0, INT_MAX, 10, "429496730", "429496730",
         "Amount too large", false, INT_MAX, 10},
        {"a quantity past the largest count", 0, INT_MAX, 0, "2147483648", "2147483648",
         "Amount too large", false, INT_MAX, 0},
        {"a stock that would pass the largest count", 0, INT_MAX, INT_MAX - 5, "6", "6",
         "Amount too large", false, INT_MAX, INT_MAX - 5},
        {"the largest stock exactly", 0, INT_MAX, INT_MAX - 5, "5", "5", "25", true, INT_MAX - 25,
         INT_MAX},
        {"eleven digits stop at ten", 1, 100, 0, "12345678901", "1234567890", "Amount too large",
         false, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a store and a menu of its own, or the balances of the row before would
        // carry over.
        Fresh();
        store().SetInt("Coins", c.coins);
        const char* key = c.what == 0 ? "Bullets" : "KELPBucks";
        store().SetInt(key, c.stock);
        Load();
        OpenConversion(c.what);
        Type(c.typed);
        EXPECT_EQ(Field().text, c.field);
        EXPECT_EQ(Price(), c.price);
        EXPECT_EQ(SubmitOn(), c.submit);
        Click(kPanel + "/Buy");
        // Where the click has bought something, the field is empty again, so this second submit
        // must not buy twice: 60 coins give 12 shots once. Where the button is off, it shows that
        // the submit checks the quantity itself.
        convert().SubmitPurchaseConversion();  // reached even where the button is off
        EXPECT_EQ(store().GetInt("Coins"), c.coinsAfter);
        EXPECT_EQ(store().GetInt(key), c.stockAfter);
        // Refusing a quantity or a price is ordinary use and must not be logged as an error.
        EXPECT_EQ(errors(), 0) << CapturedErrors();
    }
}

TEST_F(CurrencyTest, TheValidationTakesAsciiDigitsOnly) {
    // The filter returns the character to let it in and a null character to drop it.
    for (char32_t c : {U'0', U'5', U'9'}) EXPECT_EQ(MyFunctions::ValidateNumberInput("", 0, c), c);
    // The slash and the colon are the neighbours of 0 and 9 in ASCII and catch a range that is off
    // by one. The last three are digits in other scripts, which a general digit test would let
    // through.
    for (char32_t c : {U'a', U'-', U' ', U'/', U':', U'\u0661', U'\uff11', U'\u0966'})
        EXPECT_EQ(MyFunctions::ValidateNumberInput("12", 2, c), U'\0') << static_cast<int>(c);
}

TEST_F(CurrencyTest, SubmittingReadsTheBalancesAgain) {
    store().SetInt("Coins", 100);
    store().SetInt("Bullets", 10);
    Load();
    OpenConversion(0);
    Type("12");
    // Changed elsewhere since the panel was reset (a level finished, a top-up).
    store().SetInt("Coins", 1000);
    store().SetInt("Bullets", 50);
    Click(kPanel + "/Buy");
    EXPECT_EQ(store().GetInt("Coins"), 940);
    EXPECT_EQ(store().GetInt("Bullets"), 62);
    // And spent elsewhere: the price no longer fits, so nothing changes.
    Type("12");
    // One coin less than the price, set after typing, so the panel last saw enough coins. Only a
    // fresh read at the submit can refuse this.
    store().SetInt("Coins", 59);
    Click(kPanel + "/Buy");
    EXPECT_EQ(store().GetInt("Coins"), 59);
    EXPECT_EQ(store().GetInt("Bullets"), 62);
    EXPECT_TRUE(Shown("NotEnoughCoins/Dialog"));
}

TEST_F(CurrencyTest, ShowUpKeepsTheSelectionForOtherValuesAndCloseClears) {
    Load();
    OpenConversion(1);
    EXPECT_EQ(Text(kPanel + "/Title"), "Buy more KELP Bucks?");
    EXPECT_EQ(Text(kPanel + "/Current"), "Current Amount: 0");
    // Only 0 and 1 choose a currency. Another value shows the panel with the choice made before,
    // so the title stays.
    convert().ShowUp(2);
    EXPECT_EQ(Text(kPanel + "/Title"), "Buy more KELP Bucks?");
    Type("3");
    Click(kPanel + "/Close");
    EXPECT_FALSE(Shown(kPanel));
    // Closing drops the typed amount, so it cannot be submitted for the other currency when the
    // panel is opened next.
    EXPECT_EQ(Field().text, "");
    convert().ShowUp(0);
    EXPECT_EQ(Text(kPanel + "/Title"), "Buy more skill shots?");
}

TEST_F(CurrencyTest, NegativeRatesAreASceneDataErrorAndConvertNothing) {
    store().SetInt("Coins", 100);
    Load();
    // Before the panel first starts: as if the scene data said so.
    ConvertResources& c = convert();
    // With this rate, 12 shots would cost -60, and buying them would raise the coins from 100 to
    // 160.
    c.coinsPerSkillshotValue = -5;
    OpenTopup();
    Click("KelpBucksTopup/Panel/To Shots");
    Run(1);
    Type("12");
    EXPECT_FALSE(SubmitOn());
    c.SubmitPurchaseConversion();
    EXPECT_EQ(store().GetInt("Coins"), 100);
    // The error is reported once, though the panel was opened, typed into and submitted.
    EXPECT_EQ(errors(), 1) << CapturedErrors();
}

TEST_F(CurrencyTest, ALifeAndASkillShotForCoins) {
    Load();
    OpenTopup();
    Run(1);
    MainMenuShopItems& items = *Get<MainMenuShopItems>(kItems);
    // Nothing stored (the panel's currency label stores its default; gone again here): the
    // counts a level would start with.
    store().DeleteKey("Bullets");
    // Called directly, because a full frame would let the currency label store its default again
    // and the missing key could not be tested.
    items.Update();
    EXPECT_EQ(Text(kItems + "/Lives"), "Live: 10");
    EXPECT_EQ(Text(kItems + "/Bullets"), "Bullet: 10");
    EXPECT_EQ(Text(kItems + "/Life/Price"), "100");
    EXPECT_EQ(Text(kItems + "/Shot/Price"), "10");

    items.BuyBullet();
    EXPECT_TRUE(Shown("NotEnoughCoins/Dialog"));
    // A refused purchase must not leave the default counts behind in the store.
    EXPECT_FALSE(store().HasKey("Lives"));
    Click("NotEnoughCoins/Dialog/Panel/OK");

    // Exactly enough for one skill shot at 10 and one life at 100, so both sales are checked down
    // to the last coin.
    store().SetInt("Coins", 110);
    store().DeleteKey("Bullets");
    items.BuyBullet();
    EXPECT_EQ(store().GetInt("Bullets"), 11);  // the ten a fresh store gives, and one more
    EXPECT_EQ(store().GetInt("Coins"), 100);
    ASSERT_FALSE(audio->played.empty());
    EXPECT_EQ(audio->played.back().clip, "coin");
    EXPECT_FLOAT_EQ(audio->played.back().volume, 0.5f);
    Click(kItems + "/Life");
    EXPECT_EQ(store().GetInt("Lives"), 11);
    EXPECT_EQ(store().GetInt("Coins"), 0);
    Run(1);
    EXPECT_EQ(Text(kItems + "/Lives"), "Live: 11");
    EXPECT_EQ(Text(kItems + "/Bullets"), "Bullet: 11");
    EXPECT_EQ(saves(), 0);  // neither writes the online record

    // At the largest count one more is refused, before any coin is taken.
    store().SetInt("Coins", 500);
    // One more life would overflow int. The limit has to be checked before the payment, which is
    // why the 500 coins are compared as well.
    store().SetInt("Lives", INT_MAX);
    Click(kItems + "/Life");
    EXPECT_EQ(store().GetInt("Lives"), INT_MAX);
    EXPECT_EQ(store().GetInt("Coins"), 500);
    EXPECT_EQ(Notice(), "LIMIT REACHED / You cannot hold more.");
    EXPECT_EQ(errors(), 0) << CapturedErrors();
}

}  // namespace
}  // namespace kelp::testing
