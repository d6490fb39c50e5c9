/*
 * Drives one world button through its states: locked, for sale, open or coming soon. Refresh
 * copies the balance and the lock from the local store into kelpBucks and itemIsUnlocked, and
 * Update turns those copies into the button's clickable state without reading the store.
 * ChooseWorld then opens an unlocked world through the home scene or tries to buy a locked one. A
 * purchase changes a balance that the world buttons share, so it ends by refreshing the others.
 */
#include "game/menus/main_menu_world.h"

#include <algorithm>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/store/key_value_store.h"
#include "engine/ui/button.h"
#include "engine/ui/widgets.h"
#include "game/accounts/auth_manager.h"
#include "game/flow/global_value.h"
#include "game/menus/main_menu_home_scene.h"

namespace kelp {

void MainMenu_World::Start() {
    // Without the tagged object authManager stays null, and a purchase is kept in the local store
    // alone.
    GameObject* account = engine().FindWithTag("Firebase");
    authManager = account ? account->GetComponent<AuthManager>() : nullptr;
    // This only reports; the refusal itself is the price test in Update and in PurchaseWorld.
    if (price < 0)
        log::Error(
            "Level data error: world {} costs {} KELP Bucks; a negative price would pay the "
            "player, so the world is not for sale",
            worldNumber, price);
}

void MainMenu_World::OnEnable() {
    Refresh();
}

void MainMenu_World::Refresh() {
    KeyValueStore& store = LocalStore(engine());
    kelpBucks = store.GetInt(GlobalValue::KELPBucks, 0);
    // One number serves as lock and progress: missing or 0 is locked, above 0 is open. World 1
    // needs no entry, so an empty store still offers a world to play.
    const int highest = store.GetInt(GlobalValue::Key(GlobalValue::WorldUnlocked, worldNumber), 0);
    itemIsUnlocked = highest > 0 || worldNumber == 1;
    SetLockShown(!itemIsUnlocked);
    if (!itemIsUnlocked && priceText_txt) priceText_txt->text = std::to_string(price);
    UIButton* button = gameObject().GetComponent<UIButton>();
    // Only ever enables. A locked world's button is left to Update, which weighs the price against
    // the balance.
    if (button && itemIsUnlocked && !comingSoon) button->interactable = true;
}

void MainMenu_World::SetLockShown(bool locked) {
    if (lockItem) lockItem->SetActive(locked);
    if (priceText) priceText->SetActive(locked);
}

void MainMenu_World::Update() {
    UIButton* button = gameObject().GetComponent<UIButton>();
    // Tested before the lock and on each frame, so it overrides what Refresh or UnlockWorld set:
    // even an unlocked world shows its lock, hides its price and cannot be clicked.
    if (comingSoon) {
        if (button) button->interactable = false;
        if (priceText) priceText->SetActive(false);
        if (lockItem) lockItem->SetActive(true);
        return;
    }
    // With a price of 50, a balance of 49 disables the button and 50 enables it. Unlocked worlds
    // are passed over because Refresh or UnlockWorld has enabled them.
    if (!itemIsUnlocked && button) button->interactable = price >= 0 && kelpBucks >= price;
}

void MainMenu_World::ChooseWorld() {
    if (comingSoon) return;
    if (itemIsUnlocked)
        OpenWorld();
    else
        PurchaseWorld();
}

void MainMenu_World::OpenWorld() {
    if (MainMenuHomeScene* home = MainMenuHomeScene::Instance(engine()))
        home->OpenWorld(worldNumber);
    else
        log::Error("Level data error: no MainMenuHomeScene for world {}", worldNumber);
}

void MainMenu_World::PurchaseWorld() {
    // The balance now, not the one read when the panel was shown: another world bought since
    // (or a top-up) has changed it.
    KeyValueStore& store = LocalStore(engine());
    kelpBucks = store.GetInt(GlobalValue::KELPBucks, 0);
    // The unlocked test keeps a second call from charging again. The sign test is needed because a
    // price of -50 would pass the balance test and turn 100 into 150.
    if (itemIsUnlocked || price < 0 || kelpBucks < price) return;
    kelpBucks -= price;
    UnlockWorld();
    store.SetInt(GlobalValue::KELPBucks, kelpBucks);
    // Comes once both the unlock and the new balance are in the local store, so a save that reads
    // them there gets the finished purchase.
    if (authManager) authManager->SaveDataButton();
    // Every world button shows the balance left, so none offers what is no longer held.
    for (MainMenu_World* other : engine().FindObjectsOfType<MainMenu_World>())
        if (other != this) other->Refresh();
}

// Takes no payment; PurchaseWorld does that around it. A missing entry becomes 1, while a stored 7
// stays 7.
void MainMenu_World::UnlockWorld() {
    itemIsUnlocked = true;
    SetLockShown(false);
    KeyValueStore& store = LocalStore(engine());
    const std::string key = GlobalValue::Key(GlobalValue::WorldUnlocked, worldNumber);
    // Opening a world never takes back levels already played there.
    store.SetInt(key, std::max(1, store.GetInt(key, 0)));
    if (UIButton* button = gameObject().GetComponent<UIButton>()) button->interactable = true;
}

void MainMenu_World::Register(Registry& r) {
    r.Register<MainMenu_World>("MainMenu_World")
        .field("worldNumber", &MainMenu_World::worldNumber)
        .field("price", &MainMenu_World::price)
        .field("lockItem", &MainMenu_World::lockItem)
        .field("priceText", &MainMenu_World::priceText)
        .field("priceText_txt", &MainMenu_World::priceText_txt)
        .field("comingSoon", &MainMenu_World::comingSoon)
        .op("ChooseWorld", &MainMenu_World::ChooseWorld)
        .op("OpenWorld", &MainMenu_World::OpenWorld)
        .op("PurchaseWorld", &MainMenu_World::PurchaseWorld)
        .op("UnlockWorld", &MainMenu_World::UnlockWorld);
}

}  // namespace kelp
