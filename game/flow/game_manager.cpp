/*
 * Runs the course of a level: it swaps the placeholder player for the equipped character, holds
 * the play state and keeps the live coins, bullets and points. Awake equips the character, and
 * Start finds the helpers and loads the counters from the store. From then on the counters live in
 * memory, can be copied at a checkpoint, and are written back by GameFinish. GameOver works on the
 * stored values instead, taking a life and resetting progress when none is left. Both endings
 * finish by asking the account object to save.
 */
#include "game/flow/game_manager.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/animator.h"
#include "engine/render/camera.h"
#include "engine/render/sprite_renderer.h"
#include "engine/store/key_value_store.h"
#include "game/flow/global_value.h"
#include "game/flow/level_manager.h"
#include "game/flow/menu_manager.h"
#include "game/flow/sound_manager.h"

namespace kelp {

GameManager* GameManager::Instance(Engine& engine) {
    return engine.Instance<GameManager>();
}
namespace {

/// The 0-based index for a 1-based stored id, or 0 (id 1) with a level-data error when the
/// level's list has no entry for it.
template <class V>
int CheckedIndex(int index, const V& list, const char* what, const char* listName) {
    // With 3 entries, a stored id of 5 arrives as index 4 and falls back to 0. Index 0 needs at
    // least one entry, so callers check for an empty list first.
    if (index >= 0 && index < static_cast<int>(list.size())) return index;
    log::Error("Level data error: equipped {} id {} has no entry in {} ({} entries); using id 1",
               what, index + 1, listName, list.size());
    return 0;
}

}  // namespace

const char* GameManager::StateName(GameState s) {
    switch (s) {
        case GameState::Menu:
            return "Menu";
        case GameState::Playing:
            return "Playing";
        case GameState::Dead:
            return "Dead";
        case GameState::Finish:
            return "Finish";
    }
    // Reached by a value outside the enum, for example one made by a cast.
    return "Menu";
}

void GameManager::Awake() {
    engine().SignIn(this);
    State = GameState::Menu;
    Player = engine().FindObjectOfType<IHero>();
    KeyValueStore& store = LocalStore(engine());
    // Ids are stored from 1 and lists are indexed from 0. A stored 0 becomes -1, which
    // CheckedIndex catches.
    equippedChar = store.GetInt(GlobalValue::ChoosenCharacterID, 1) - 1;
    equippedWeap = store.GetInt(GlobalValue::ChoosenWeaponID, 1) - 1;
    equippedSkill = store.GetInt(GlobalValue::ChoosenSkillID, 1) - 1;
    log::Info("Equipped Character: {}", equippedChar + 1);
    log::Info("Equipped Weapon: {}", equippedWeap + 1);
    log::Info("Equipped Skill: {}", equippedSkill + 1);
    EquipCharacter();
}

void GameManager::EquipCharacter() {
    // IHero knows nothing of objects or transforms, so the cast goes across to the Component side
    // of the same player. It gives null both for no player and for a hero that isn't a Component.
    auto* placeholder = dynamic_cast<Component*>(Player.get());
    if (!placeholder) {
        log::Error(
            "Level data error: the level has no Player to replace by the equipped character");
        return;
    }
    if (CharacterPrefab.empty()) {
        log::Error(
            "Level data error: GameManager.CharacterPrefab is empty; the level's own player stays");
        return;
    }
    int c = CheckedIndex(equippedChar, CharacterPrefab, "character", "CharacterPrefab");
    Transform& at = placeholder->transform();
    GameObject* copy = engine().Spawn(CharacterPrefab[c], at.position(), at.rotation());
    if (!copy) {
        log::Error("Level data error: CharacterPrefab[{}] could not be made", c);
        return;
    }
    instantiatedCharacter = copy;

    GameObject* weapon = copy->FindChild("Melee Weapon");
    SpriteRenderer* weaponRenderer = weapon ? weapon->GetComponent<SpriteRenderer>() : nullptr;
    if (!weaponRenderer) {
        log::Error(
            "Level data error: the character has no \"Melee Weapon\" child with a sprite renderer");
    } else if (!WeaponSprite.empty()) {
        // With an empty list the character keeps the sprite of its own template.
        weaponRenderer->sprite =
            WeaponSprite[CheckedIndex(equippedWeap, WeaponSprite, "weapon", "WeaponSprite")];
    }
    GameObject* slash = copy->FindChild("slashFX");
    Animator* slashAnimator = slash ? slash->GetComponent<Animator>() : nullptr;
    if (!slashAnimator) {
        log::Error("Level data error: the character has no \"slashFX\" child with an animator");
    } else if (!SlashFX.empty()) {
        // The weapon id picks both the sprite and the slash controller, so WeaponSprite and
        // SlashFX must list the weapons in the same order.
        slashAnimator->controller =
            SlashFX[CheckedIndex(equippedWeap, SlashFX, "weapon", "SlashFX")];
    }
    auto* range = copy->GetComponent<ISkillLauncher>();
    if (!range) {
        log::Error("Level data error: the character has no RangeAttack");
    } else if (!SkillProjectile.empty()) {
        range->SetSkillProjectile(SkillProjectile[CheckedIndex(equippedSkill, SkillProjectile,
                                                               "skill", "SkillProjectile")]);
    }
    // The placeholder goes last: its transform places the copy, and the earlier returns leave it
    // in play when no copy can be made.
    engine().Destroy(&placeholder->gameObject());
    // From here on Player means the copy; otherwise GameFinish would call the removed placeholder.
    Player = copy->GetComponent<IHero>();
    if (!Player) log::Error("Level data error: the character template has no Player component");
}

void GameManager::Start() {
    menuManager = engine().FindObjectOfType<MenuManager>();
    GameObject* account = engine().FindWithTag("Firebase");
    // A helper that isn't found is logged here once and stays null; later uses test for that and
    // skip it, so the level still runs.
    authManager = account ? account->GetComponent<IProgressSaver>() : nullptr;
    if (!authManager)
        log::Error(
            "Level data error: no object tagged \"Firebase\" with an AuthManager; progress will "
            "not reach the online record");
    GameObject* ads = engine().FindWithTag("Interstitial Ads");
    adsInterScript = ads ? ads->GetComponent<IPlayCounter>() : nullptr;
    if (!adsInterScript)
        log::Error(
            "Level data error: no object tagged \"Interstitial Ads\" with an "
            "InterstitialAdsButton");
    soundManager = engine().FindObjectOfType<SoundManager>();
    // The live counters start from the store, and AddPoint and the like need not touch it during
    // play.
    Coin = SavedCoins();
    Bullet = SavedBullets();
    Point = SavedPoints();
}

void GameManager::OnDestroy() {
    engine().SignOut(this);
}

int GameManager::SavedLives() const {
    return LocalStore(engine()).GetInt(GlobalValue::Lives, defaultLive);
}
// Const because it changes the store and no member; the other setters follow the same pattern.
void GameManager::SetSavedLives(int v) const {
    LocalStore(engine()).SetInt(GlobalValue::Lives, v);
}
int GameManager::SavedCoins() const {
    return LocalStore(engine()).GetInt(GlobalValue::Coins, 0);
}
void GameManager::SetSavedCoins(int v) const {
    LocalStore(engine()).SetInt(GlobalValue::Coins, v);
}
int GameManager::SavedPoints() const {
    return LocalStore(engine()).GetInt(GlobalValue::Points, 0);
}
void GameManager::SetSavedPoints(int v) const {
    LocalStore(engine()).SetInt(GlobalValue::Points, v);
}
int GameManager::SavedBullets() const {
    return LocalStore(engine()).GetInt(GlobalValue::Bullets, defaultBullet);
}
void GameManager::SetSavedBullets(int v) const {
    LocalStore(engine()).SetInt(GlobalValue::Bullets, v);
}

// Copies the counters in memory and leaves the store alone, so a checkpoint by itself saves
// nothing for the next session.
void GameManager::SaveCheckPoint() {
    savePointCheckPoint = Point;
    saveCoinCheckPoint = Coin;
    saveBulletCheckPoint = Bullet;
}

void GameManager::ResetCheckPoint() {
    if (savePointCheckPoint == 0) {
        Coin = SavedCoins();
        Bullet = SavedBullets();
        Point = SavedPoints();
        return;
    }
    State = GameState::Playing;
    Coin = saveCoinCheckPoint;
    Bullet = saveBulletCheckPoint;
    Point = savePointCheckPoint;
}

void GameManager::ShowFloatingText(const std::string& text, Vec2 positon, Color color) {
    if (!FloatingText) {
        log::Error("Level data error: GameManager.FloatingText is not set");
        return;
    }
    GameObject* copy = engine().Spawn(FloatingText, Vec3{});
    if (!copy) return;
    Vec3 screen{positon.x, positon.y, 0};
    // Without a main camera the world position is used unchanged as the screen position.
    if (Camera* cam = Camera::Main(engine()))
        screen = cam->WorldToScreenPoint(Vec3{positon.x, positon.y, 0});
    if (MenuManager* m = menuManager.get()) copy->SetParent(&m->gameObject(), false);
    // Set after the parent, since a local position is relative to the menu object that now holds
    // the text.
    copy->transform().localPosition = screen;
    if (auto* t = copy->GetComponent<ITextPopup>())
        t->SetText(text, color, floatingTextFont);
    else
        log::Error("Level data error: the floating text template has no FloatingText component");
}

void GameManager::StartGame() {
    // Set before the LevelManager starts, so that whatever it calls already sees the level as
    // playing.
    State = GameState::Playing;
    if (LevelManager::Instance(engine())) LevelManager::Instance(engine())->StartGame();
    if (IAdBanner* ads = engine().Instance<IAdBanner>()) ads->HideAds();
}

void GameManager::GotoCheckPoint() {
    // Set here as well because ResetCheckPoint returns early, without touching the state, when it
    // falls back to the stored values.
    State = GameState::Playing;
    ResetCheckPoint();
    // Comes after the counters are reset, so that listeners called during the respawn read the
    // restored values.
    if (LevelManager::Instance(engine())) LevelManager::Instance(engine())->GotoCheckPoint();
    if (FadeInEffect) engine().Spawn(FadeInEffect, Vec3{});
    if (IAdBanner* ads = engine().Instance<IAdBanner>()) ads->HideAds();
}

void GameManager::GameFinish() {
    State = GameState::Finish;
    if (IHero* p = Player.get()) p->GameFinish();
    if (MenuManager::Instance(engine())) MenuManager::Instance(engine())->Gamefinish();
    if (SoundManager* s = soundManager.get())
        SoundManager::PlaySfx(engine(), s->soundGamefinish, 0.5f);
    // The counters must reach the store before SaveDataButton below, or the online record would be
    // given the values from before this level.
    SetSavedCoins(Coin);
    SetSavedPoints(Point);
    SetSavedBullets(Bullet);

    std::string key =
        GlobalValue::Key(GlobalValue::WorldUnlocked, GlobalValue::Of(engine()).worldPlaying);
    int highest = LocalStore(engine()).GetInt(key, 0);
    // Progress moves on only when the furthest open level is finished: with 3 stored, finishing
    // level 3 stores 4, while replaying level 2 changes nothing.
    if (GlobalValue::Of(engine()).levelPlaying == highest) {
        LocalStore(engine()).SetInt(key, highest + 1);
        log::Info("Unlock new level");
    }
    if (IAdBanner* ads = engine().Instance<IAdBanner>()) ads->ShowAds();
    if (IPlayCounter* ads = adsInterScript.get()) ads->addAdsCounter();
    if (IProgressSaver* auth = authManager.get()) auth->SaveDataButton();
}

void GameManager::GameOver() {
    State = GameState::Dead;
    // The life is taken in the store straight away, before the menu is told, so a menu that reads
    // the saved lives sees the new count.
    SetSavedLives(SavedLives() - 1);
    if (MenuManager::Instance(engine())) MenuManager::Instance(engine())->GameOver();
    if (SoundManager* s = soundManager.get())
        SoundManager::PlaySfx(engine(), s->soundGameover, 0.5f);
    // Reads the count back after the loss: a player with 1 life left drops to 0 and takes the
    // reset branch.
    if (SavedLives() <= 0) {
        isNoLives = true;
        if (zeroLiveAction == ZeroLivesAction::ResetAllWorlds) {
            // Clears every key in the store, the chosen character and weapon included. Later reads
            // return their defaults, so lives come back as defaultLive without being written.
            LocalStore(engine()).DeleteAll();
        } else {
            // The milder reset restores bullets and lives and clears the points, but leaves the
            // saved coins and the chosen items as they are.
            SetSavedBullets(defaultBullet);
            SetSavedLives(defaultLive);
            SetSavedPoints(0);
            ResetHighestWorld();
        }
    }
    if (IAdBanner* ads = engine().Instance<IAdBanner>()) ads->ShowAds();
    // Runs after any reset, so the online copy matches what the store now holds.
    if (IProgressSaver* auth = authManager.get()) auth->SaveDataButton();
}

void GameManager::ResetHighestWorld() {
    // The highest world reached is the highest-numbered open world (world 1 is always
    // open); its level progress starts again from its first level. Bought worlds stay open.
    KeyValueStore& store = LocalStore(engine());
    int highest = 1;
    // The loop doesn't stop at a closed world, because a bought one may lie beyond it. With worlds
    // 2 and 4 open, the result is 4.
    for (int n = 2; n <= 99; ++n)
        if (store.GetInt(GlobalValue::Key(GlobalValue::WorldUnlocked, n), 0) >= 1) highest = n;
    // Writes 1, the first level, for that world alone; in the example world 2 keeps its progress.
    // If no later world is open, world 1 itself starts again.
    store.SetInt(GlobalValue::Key(GlobalValue::WorldUnlocked, highest), 1);
}

void GameManager::Register(Registry& r) {
    r.Register<GameManager>("GameManager")
        .enumField("State", &GameManager::State, {"Menu", "Playing", "Dead", "Finish"})
        .enumField("zeroLiveAction", &GameManager::zeroLiveAction,
                   {"ResetHighestWorlds", "ResetAllWorlds"})
        .field("FadeInEffect", &GameManager::FadeInEffect)
        .field("FloatingText", &GameManager::FloatingText)
        .field("floatingTextFont", &GameManager::floatingTextFont)
        .field("defaultLive", &GameManager::defaultLive)
        .field("defaultBullet", &GameManager::defaultBullet)
        .field("CharacterPrefab", &GameManager::CharacterPrefab)
        .field("WeaponSprite", &GameManager::WeaponSprite)
        .field("SlashFX", &GameManager::SlashFX)
        .field("SkillProjectile", &GameManager::SkillProjectile)
        .op("StartGame", &GameManager::StartGame)
        .op("GameFinish", &GameManager::GameFinish)
        .op("GameOver", &GameManager::GameOver)
        .op("GotoCheckPoint", &GameManager::GotoCheckPoint);
}

}  // namespace kelp
