#pragma once
// A brick the player bumps from below. Each bump stops the player's rise, may release a
// treasure, kills the enemies standing on it and counts down its hits; the last hit breaks a
// destroyable block into debris (paying points) and turns a rocky one into a used-up block.
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/object_template.h"
#include "engine/core/type_registry.h"
#include "engine/render/sprite.h"
#include "game/flow/player_respawn_listener.h"

namespace kelp {

class Animator;
class SpriteRenderer;

class Block : public Component, public IPlayerRespawnListener {
  public:
    enum class BlockTyle { Destroyable = 0, Rocky = 1 };

    BlockTyle blockTyle = BlockTyle::Destroyable;
    /// Bumps the block takes; below 1 counts as 1.
    int maxHit = 1;
    /// Upward knock-back handed with the hit to enemies on the block.
    float pushEnemyUp = 7.0f;
    /// Radius of the enemy check around spawnPoint.
    float sizeDetectEnemies = 0.25f;
    /// Paid when a destroyable block breaks.
    int pointToAdd = 100;
    TemplateRef DestroyEffect;
    /// Candidates for what a bump releases (one drawn per bump; an empty entry releases nothing).
    std::vector<TemplateRef> Treasure;
    /// Where treasures appear, and the centre of the enemy check. Its child "Spawn Point" when
    /// not set (a template's reference would find the first block's child of that name).
    Ref<GameObject> spawnPoint;
    SpriteRef imageBlockStatic;
    AudioClipRef soundDestroy;
    float soundDestroyVolume = 0.5f;
    AudioClipRef soundSpawn;
    float soundSpawnVolume = 0.5f;
    Animator* anim = nullptr;
    SpriteRenderer* spriteRenderer = nullptr;
    SpriteRef oldSprite;
    int currentHitLeft = 0;

    void Start() override;
    void OnTriggerEnter(Collider& other) override;
    /// Deals a fatal hit to every damageable collider on layer "Enemies" around spawnPoint.
    void CheckEnemiesOnTop();
    /// Restores the block as it was at start, broken or not.
    void OnPlayerRespawnInThisCheckPoint(CheckPoint& checkpoint, IHero& player) override;

    static void Register(Registry& r);

  private:
    Vec3 SpawnPosition() const;
};

}  // namespace kelp
