/*
 * Gathers the registration of the enemy, projectile, hazard and boss components in one call. Each
 * class describes its own fields and operations in its static Register, and this code only passes
 * the same registry to each of them in turn. It creates no components and keeps no state.
 */
#include "game/enemies/enemies_types.h"

#include "game/enemies/auto_spawn.h"
#include "game/enemies/bird_ai.h"
#include "game/enemies/bird_detect_player_helper.h"
#include "game/enemies/boss_1.h"
#include "game/enemies/boss_2.h"
#include "game/enemies/boss_3.h"
#include "game/enemies/boss_fight_stage.h"
#include "game/enemies/break_on_ground.h"
#include "game/enemies/chasing_stone.h"
#include "game/enemies/close_gate_boss.h"
#include "game/enemies/detect_monster_falling.h"
#include "game/enemies/detect_player_and_send_message.h"
#include "game/enemies/enemy_ai.h"
#include "game/enemies/fire_ball_ai.h"
#include "game/enemies/fire_evil.h"
#include "game/enemies/fish_ai.h"
#include "game/enemies/flame_fire.h"
#include "game/enemies/give_damage_to_player.h"
#include "game/enemies/health_bar_enemy.h"
#include "game/enemies/monster_fish.h"
#include "game/enemies/monster_fish_detect.h"
#include "game/enemies/monster_iv.h"
#include "game/enemies/monster_simple_ai.h"
#include "game/enemies/monster_snail.h"
#include "game/enemies/monster_trigger_helper.h"
#include "game/enemies/pathed_projectile.h"
#include "game/enemies/pathed_projectile_spawner.h"
#include "game/enemies/simple_projectile.h"

namespace kelp {

// A new component of this group needs its include above and a line here; without the line, this
// call leaves its type unregistered even though the class compiles.
void RegisterEnemyTypes(Registry& r) {
    SimpleProjectile::Register(r);
    PathedProjectile::Register(r);
    PathedProjectileSpawner::Register(r);
    GiveDamageToPlayer::Register(r);
    EnemyAI::Register(r);
    MonsterSimpleAI::Register(r);
    MonsterSnail::Register(r);
    BirdAI::Register(r);
    BirdDetectPlayerHelper::Register(r);
    FlameFire::Register(r);
    FireEvil::Register(r);
    FireBallAI::Register(r);
    ChasingStone::Register(r);
    FishAI::Register(r);
    MonsterFish::Register(r);
    MonsterFishDetect::Register(r);
    MonsterIV::Register(r);
    DetectMonsterFalling::Register(r);
    AutoSpawn::Register(r);
    MonsterTriggerHelper::Register(r);
    DetectPlayerAndSendMessage::Register(r);
    HealthBarEnemy::Register(r);
    // The bosses and their arena parts. BossFightStage offers the "Play" operation that a
    // DetectPlayerAndSendMessage can send, while CloseGateBoss reacts to its own trigger.
    BOSS_1::Register(r);
    BOSS_2::Register(r);
    BOSS_3::Register(r);
    CloseGateBoss::Register(r);
    BossFightStage::Register(r);
    BreakOnGround::Register(r);
}

}  // namespace kelp
