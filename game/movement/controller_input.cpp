/*
 * Passes control actions on to the player, but only while the game is being played. Start looks
 * the player up once, and each action then goes through Playing, which yields either a player to
 * act on or null, in which case the action is dropped. Separately, Update shows the ranged attack
 * object only while bullets remain.
 */
#include "game/movement/controller_input.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/flow/game_manager.h"
#include "game/movement/player.h"

namespace kelp {

void ControllerInput::Start() {
    // The type is written kelp::Player because the member Player hides the class name in here.
    Player = engine().FindObjectOfType<kelp::Player>();
    if (!Player) log::Error("There are no Player character on scene");
}

void ControllerInput::Update() {
    // Evaluated every frame whatever the game state; without a GameManager the object is hidden.
    if (GameObject* b = rangeAttack.get())
        b->SetActive(GameManager::Instance(engine()) &&
                     GameManager::Instance(engine())->Bullet > 0);
}

// Null covers a missing manager, any state other than Playing and a missing player, so callers
// need just one check.
kelp::Player* ControllerInput::Playing() const {
    GameManager* gm = GameManager::Instance(engine());
    if (!gm || gm->State != GameManager::GameState::Playing) return nullptr;
    return Player.get();
}

void ControllerInput::MoveLeft() {
    if (auto* p = Playing()) p->MoveLeft();
}
void ControllerInput::MoveRight() {
    if (auto* p = Playing()) p->MoveRight();
}
void ControllerInput::FallDown() {
    if (auto* p = Playing()) p->FallDown();
}
void ControllerInput::StopMove() {
    if (auto* p = Playing()) p->StopMove();
}
void ControllerInput::Jump() {
    if (auto* p = Playing()) p->Jump();
}
void ControllerInput::JumpOff() {
    if (auto* p = Playing()) p->JumpOff();
}
void ControllerInput::MeleeAttack() {
    if (auto* p = Playing()) p->MeleeAttack();
}
void ControllerInput::RangeAttack() {
    if (auto* p = Playing()) p->RangeAttack();
}

void ControllerInput::Register(Registry& r) {
    r.Register<ControllerInput>("ControllerInput")
        .field("rangeAttack", &ControllerInput::rangeAttack)
        .op("MoveLeft", &ControllerInput::MoveLeft)
        .op("MoveRight", &ControllerInput::MoveRight)
        .op("FallDown", &ControllerInput::FallDown)
        .op("StopMove", &ControllerInput::StopMove)
        .op("Jump", &ControllerInput::Jump)
        .op("JumpOff", &ControllerInput::JumpOff)
        .op("MeleeAttack", &ControllerInput::MeleeAttack)
        .op("RangeAttack", &ControllerInput::RangeAttack);
}

}  // namespace kelp
