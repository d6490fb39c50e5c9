/*
 * Sells lives and skill shots one at a time: each button passes its price, store key and current
 * count to Buy, which checks price, coins and stock in that order before it writes. Update redraws
 * both counts from the store, so a change made elsewhere shows up without any notification. No
 * balance is cached here.
 */
#include "game/menus/main_menu_shop_items.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/widgets.h"
#include "game/flow/global_value.h"
#include "game/flow/sound_manager.h"
#include "game/menus/menu_notice.h"
#include "game/menus/not_enough_coins.h"
#include "game/purchases/currency_limit.h"

namespace kelp {
namespace {

// What a level starts with when nothing is stored (the game manager's defaults).
constexpr int kDefaultLives = 10;

}  // namespace

// The price labels are written only here, so a price changed later would not show.
void MainMenuShopItems::Start() {
    if (UIText* t = livePriceTxt.get()) t->text = std::to_string(livePrice);
    if (UIText* t = bulletPriceTxt.get()) t->text = std::to_string(bulletPrice);
    if (livePrice < 0 || bulletPrice < 0)
        log::Error(
            "Scene data error: MainMenuShopItems prices must not be negative (life {}, skill "
            "shot {}); that item is not for sale",
            livePrice, bulletPrice);
}

void MainMenuShopItems::Update() {
    KeyValueStore& store = LocalStore(engine());
    if (UIText* t = livesTxt.get())
        t->text = "Live: " + std::to_string(store.GetInt(GlobalValue::Lives, kDefaultLives));
    // The count a level would start with, not a figure of its own.
    if (UIText* t = bulletTxt.get())
        t->text = "Bullet: " + std::to_string(store.GetInt(
                                   GlobalValue::Bullets, GlobalValue::Of(engine()).defaultSkills));
}

// The caller reads the stock, because the two items treat a missing key differently. With 30
// coins, a price of 20 and a stock of 10, the batch stores 10 coins and a stock of 11.
void MainMenuShopItems::Buy(const char* what, int price, const std::string& key, int stock) {
    // Must precede the coin test: a price of -5 would pass it, and coins - price would then add 5
    // coins.
    if (price < 0) {
        log::Error("Scene data error: a {} at the negative price {} is not for sale", what, price);
        return;
    }
    KeyValueStore& store = LocalStore(engine());
    const int coins = store.GetInt(GlobalValue::Coins, 0);
    if (coins < price) {
        if (NotEnoughCoins* panel = NotEnoughCoins::Instance(engine())) panel->ShowUp();
        return;
    }
    // Tested before anything is written, so a full stock costs no coins and stock + 1 stays within
    // the limit.
    if (!FitsCurrency(stock, 1)) {
        ShowLimitReached(engine());
        return;
    }
    // One batch keeps coins from being taken without the item being added. The sound follows only
    // a completed write.
    if (store.WriteBatch({{GlobalValue::Coins, coins - price}, {key, stock + 1}}) !=
        BatchOutcome::Written)
        return;
    SoundManager::PlaySfx(engine(), boughtSound, boughtSoundVolume);
}

void MainMenuShopItems::BuyLive() {
    // Falls back to the same default that Update displays, so a first purchase on a fresh store
    // goes from the 10 shown to 11.
    Buy("life", livePrice, GlobalValue::Lives,
        LocalStore(engine()).GetInt(GlobalValue::Lives, kDefaultLives));
}

void MainMenuShopItems::BuyBullet() {
    // Through the accessor, which stores the default first: one bought on a fresh store makes
    // eleven, not one.
    Buy("skill shot", bulletPrice, GlobalValue::Bullets,
        GlobalValue::Of(engine()).SavedSkillShots());
}

void MainMenuShopItems::Register(Registry& r) {
    r.Register<MainMenuShopItems>("MainMenuShopItems")
        .field("livePrice", &MainMenuShopItems::livePrice)
        .field("bulletPrice", &MainMenuShopItems::bulletPrice)
        .field("boughtSound", &MainMenuShopItems::boughtSound)
        .field("boughtSoundVolume", &MainMenuShopItems::boughtSoundVolume)
        .field("livePriceTxt", &MainMenuShopItems::livePriceTxt)
        .field("bulletPriceTxt", &MainMenuShopItems::bulletPriceTxt)
        .field("livesTxt", &MainMenuShopItems::livesTxt)
        .field("bulletTxt", &MainMenuShopItems::bulletTxt)
        .op("BuyLive", &MainMenuShopItems::BuyLive)
        .op("BuyBullet", &MainMenuShopItems::BuyBullet);
}

}  // namespace kelp
