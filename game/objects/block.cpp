/*
 * Handles a bump from below as one sequence: confirm the player is underneath, stop the rise,
 * maybe release a treasure, hit the enemies on top, then count the bump. Only the bump that brings
 * currentHitLeft to 0 goes on to the ending, where blockTyle decides between a changed sprite and
 * removal. Start records the sprite and hit count that the respawn callback restores. The block is
 * deactivated rather than destroyed, so that callback can bring it back.
 */
#include "game/objects/block.h"

#include <algorithm>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/physics/physics_world.h"
#include "engine/render/animator.h"
#include "engine/render/sprite_renderer.h"
#include "game/combat/i_can_take_damage.h"
#include "game/flow/game_context.h"
#include "game/flow/game_manager.h"
#include "game/flow/sound_manager.h"
#include "game/movement/player.h"

namespace kelp {
namespace {

// What enemies take from a bump: more than any health, so the hit is always fatal.
constexpr float kBumpDamage = 10000;
// How far below the block the player's collider must reach for a bump.
constexpr float kBumpRayLength = 0.5f;

}  // namespace

void Block::Start() {
    anim = GetComponent<Animator>();
    spriteRenderer = GetComponent<SpriteRenderer>();
    // Kept because a used-up rocky block overwrites the renderer's sprite.
    oldSprite = spriteRenderer ? spriteRenderer->sprite : nullptr;
    currentHitLeft = std::max(maxHit, 1);
    if (!spawnPoint) spawnPoint = gameObject().FindChild("Spawn Point");
    if (!spawnPoint)
        log::Error("Level data error: block \"{}\" has no spawn point", gameObject().name);
}

// Falls back to the block's own position, so treasures and the enemy check still work without a
// spawn point.
Vec3 Block::SpawnPosition() const {
    GameObject* s = spawnPoint.get();
    return s ? s->transform().position() : transform().position();
}

void Block::OnTriggerEnter(Collider& other) {
    Player* player = other.gameObject().GetComponent<Player>();
    if (!player) return;
    // Only a player right below the block bumps it, not one brushing its side.
    const Vec2 at = transform().position().xy();
    if (!PhysicsWorld::Of(engine()).Raycast(at, {0, -1}, kBumpRayLength, Layers::Mask({"Player"})))
        return;
    // A used-up rocky block stays active with 0 hits left; further bumps end here, before they can
    // cancel the rise or draw a treasure.
    if (currentHitLeft < 1) return;

    // Clears only the vertical speed; the run carries on under the block.
    player->SetForce({player->velocity.x, 0});

    bool released = false;
    if (!Treasure.empty()) {
        const int pick = GameplayRandom(engine()).Range(0, static_cast<int>(Treasure.size()));
        // An empty entry fails this test and leaves released false, which matters for the break
        // sound below.
        if (const TemplateRef& t = Treasure[static_cast<std::size_t>(pick)]) {
            engine().Spawn(t, SpawnPosition());
            SoundManager::PlaySfx(engine(), soundSpawn, soundSpawnVolume);
            released = true;
        }
    }

    // Must come before the hit count's early return, so that every accepted bump strikes the
    // enemies and not just the last one.
    CheckEnemiesOnTop();
    if (anim) anim->SetTrigger("hit");

    // With maxHit 2 the first bump leaves 1 and returns, and the second leaves 0 and goes on to
    // the ending.
    currentHitLeft -= 1;
    if (currentHitLeft > 0) return;

    // A rocky block ends here: it stays in place and gives no points, debris or break sound.
    if (blockTyle == BlockTyle::Rocky) {
        if (spriteRenderer) spriteRenderer->sprite = imageBlockStatic;
        return;
    }
    // The break sound is left out when this same bump released a treasure, whose spawn sound has
    // just been played.
    if (!released) SoundManager::PlaySfx(engine(), soundDestroy, soundDestroyVolume);
    if (DestroyEffect) engine().Spawn(DestroyEffect, transform().position());
    // A value of 0 also suppresses the floating text, so no "0" appears.
    if (pointToAdd != 0) {
        if (GameManager* gm = GameManager::Instance(engine())) {
            gm->AddPoint(pointToAdd);
            gm->ShowFloatingText(std::to_string(pointToAdd), at, Color{1, 1, 1, 1});
        }
    }
    gameObject().SetActive(false);
}

void Block::CheckEnemiesOnTop() {
    const Vec2 center = SpawnPosition().xy();
    for (Collider* c : PhysicsWorld::Of(engine()).OverlapCircleAll(center, sizeDetectEnemies,
                                                                   Layers::Mask({"Enemies"}))) {
        // The target is found by interface, so any kind of damageable component on the layer is
        // hit; colliders whose object has none are passed over.
        if (auto* target = c->gameObject().GetComponent<ICanTakeDamage>())
            target->TakeDamage(kBumpDamage, {0, pushEnemyUp}, &gameObject());
    }
}

// Undoes both endings without asking which one happened: the sprite matters for a rocky block, the
// activation for a destroyed one. A block that was only partly used gets its full hit count back
// too.
void Block::OnPlayerRespawnInThisCheckPoint(CheckPoint&, IHero&) {
    if (spriteRenderer) spriteRenderer->sprite = oldSprite;
    currentHitLeft = std::max(maxHit, 1);
    gameObject().SetActive(true);
}

void Block::Register(Registry& r) {
    r.Register<Block>("Block")
        .enumField("blockTyle", &Block::blockTyle, {"Destroyable", "Rocky"})
        .field("maxHit", &Block::maxHit)
        .field("pushEnemyUp", &Block::pushEnemyUp)
        .field("sizeDetectEnemies", &Block::sizeDetectEnemies)
        .field("pointToAdd", &Block::pointToAdd)
        .field("DestroyEffect", &Block::DestroyEffect)
        .field("Treasure", &Block::Treasure)
        .field("spawnPoint", &Block::spawnPoint)
        .field("imageBlockStatic", &Block::imageBlockStatic)
        .field("soundDestroy", &Block::soundDestroy)
        .field("soundDestroyVolume", &Block::soundDestroyVolume)
        .field("soundSpawn", &Block::soundSpawn)
        .field("soundSpawnVolume", &Block::soundSpawnVolume)
        .op("CheckEnemiesOnTop", &Block::CheckEnemiesOnTop);
}

}  // namespace kelp
