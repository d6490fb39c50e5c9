#pragma once
// The per-level play manager: equips the character, holds the level's counters and the state
// of play, and carries out the start of play, the finish and the game over with its lives.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object_template.h"
#include "engine/core/type_registry.h"
#include "engine/render/sprite.h"
#include "game/flow/actors.h"

namespace kelp {

class MenuManager;
class SoundManager;

class GameManager : public Component {
  public:
    enum class GameState { Menu = 0, Playing = 1, Dead = 2, Finish = 3 };
    enum class ZeroLivesAction { ResetHighestWorlds = 0, ResetAllWorlds = 1 };

    Ref<IProgressSaver> authManager;
    Ref<IPlayCounter> adsInterScript;
    /// The GameManager of the game running in `engine`, or null.
    static GameManager* Instance(Engine& engine);
    GameState State = GameState::Menu;
    ZeroLivesAction zeroLiveAction = ZeroLivesAction::ResetHighestWorlds;
    TemplateRef FadeInEffect;
    TemplateRef FloatingText;
    FontRef floatingTextFont;
    Ref<MenuManager> menuManager;
    int defaultLive = 10;
    int defaultBullet = 10;
    Ref<IHero> Player;
    Ref<SoundManager> soundManager;
    std::vector<TemplateRef> CharacterPrefab;
    std::vector<SpriteRef> WeaponSprite;
    std::vector<AnimatorControllerRef> SlashFX;
    std::vector<TemplateRef> SkillProjectile;
    int equippedChar = 0;
    int equippedWeap = 0;
    int equippedSkill = 0;
    Ref<GameObject> instantiatedCharacter;
    bool isNoLives = false;
    int Point = 0;
    int savePointCheckPoint = 0;
    int Coin = 0;
    int saveCoinCheckPoint = 0;
    int Bullet = 0;
    int saveBulletCheckPoint = 0;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Saved values: read from the local store with the level's defaults; never create keys.
    int SavedLives() const;
    void SetSavedLives(int v) const;
    int SavedCoins() const;
    void SetSavedCoins(int v) const;
    int SavedPoints() const;
    void SetSavedPoints(int v) const;
    int SavedBullets() const;
    void SetSavedBullets(int v) const;

    void AddPoint(int addpoint) { Point += addpoint; }
    void AddCoin(int addcoin) { Coin += addcoin; }
    void AddBullet(int addbullet) { Bullet += addbullet; }

    void SaveCheckPoint();
    void ResetCheckPoint();
    void ShowFloatingText(const std::string& text, Vec2 positon, Color color);
    void StartGame();
    void GameFinish();
    void GameOver();
    void GotoCheckPoint();

    static const char* StateName(GameState s);
    static void Register(Registry& r);

  private:
    void EquipCharacter();
    void ResetHighestWorld();
};

}  // namespace kelp
