/*
 * Tracks the player's progress along the x axis by checkpoint, runs the level's count-down, and
 * handles death and return. Awake sorts the checkpoints from left to right, and both Start and
 * Update depend on that order. Passing a checkpoint saves the timer here and the counters in the
 * GameManager; GotoCheckPoint later puts the player at the current checkpoint with the saved time.
 * The count-down is a routine that starts itself again for each further second while the game is
 * being played.
 */
#include "game/flow/level_manager.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/flow/check_point.h"
#include "game/flow/game_manager.h"
#include "game/flow/player_respawn_listener.h"
#include "game/flow/sound_manager.h"

namespace kelp {

LevelManager* LevelManager::Instance(Engine& engine) {
    return engine.Instance<LevelManager>();
}

void LevelManager::Awake() {
    engine().SignIn(this);
    currentTimer = timer;
    saveTimerCheckPoint = timer;
    std::vector<CheckPoint*> found = engine().FindObjectsOfType<CheckPoint>();
    // The list index stands for progress through the level, so the order must follow x;
    // checkpoints at the same x keep the order in which they were found.
    std::stable_sort(found.begin(), found.end(), [](CheckPoint* a, CheckPoint* b) {
        return a->transform().position().x < b->transform().position().x;
    });
    _checkpoints.assign(found.begin(), found.end());
    // -1 marks a level without checkpoints; BeginGameAfterCo, Update and GotoCheckPoint test for
    // it before they index the list.
    _currentCheckpointIndex = _checkpoints.empty() ? -1 : 0;
    if (_checkpoints.empty())
        log::Error("Level data error: the level has no checkpoint; the player is never placed");
}

void LevelManager::OnDestroy() {
    engine().SignOut(this);
}

void LevelManager::Start() {
    Player = engine().FindObjectOfType<IHero>();
    Camera = engine().FindObjectOfType<IFollowCamera>();
    if (!Player) log::Error("Level data error: the level has no Player");
    if (!Camera) log::Error("Level data error: the level has no CameraFollow");

    for (IPlayerRespawnListener* listener : engine().FindObjectsOfType<IPlayerRespawnListener>()) {
        auto* c = dynamic_cast<Component*>(listener);
        if (!c) continue;
        float x = c->transform().position().x;
        // Searching from the right finds the nearest checkpoint at or before the listener. With
        // checkpoints at 0, 50 and 100, a listener at 70 goes to the one at 50; a listener left of
        // them all is assigned to none.
        for (int i = static_cast<int>(_checkpoints.size()) - 1; i >= 0; --i) {
            CheckPoint* cp = _checkpoints[i].get();
            if (cp && x - cp->transform().position().x >= 0) {
                cp->AssignOnjectToCheckPoint(listener);
                break;
            }
        }
    }
    StartRoutine(BeginGameAfterCo(0.1f));
}

Routine LevelManager::BeginGameAfterCo(float time) {
    co_await WaitSeconds{time};
    if (_currentCheckpointIndex == -1) co_return;
    CheckPoint* cp = _checkpoints[_currentCheckpointIndex].get();
    if (cp && Player) cp->SpawnPlayer(*Player);
}

// Tests just the next checkpoint, so progress never goes back and moves by at most one checkpoint
// per call. A player carried past two at once gets them in two successive updates.
void LevelManager::Update() {
    int next = _currentCheckpointIndex + 1;
    if (next >= static_cast<int>(_checkpoints.size()) || _currentCheckpointIndex < 0) return;
    CheckPoint* cp = _checkpoints[next].get();
    auto* p = dynamic_cast<Component*>(Player.get());
    if (!cp || !p) return;
    float d = cp->transform().position().x - p->transform().position().x;
    // The player must be strictly past: for a checkpoint at 50, a player at 50 gives 0 and saves
    // nothing, while one at 50.5 gives -0.5 and saves.
    if (d >= 0) return;
    _currentCheckpointIndex = next;
    saveTimerCheckPoint = currentTimer;
    SoundManager::PlaySfx(engine(), soundCheckpoint, soundCheckpointVolume);
    if (GameManager* gm = GameManager::Instance(engine())) {
        gm->savePointCheckPoint = gm->Point;
        gm->saveCoinCheckPoint = gm->Coin;
        gm->saveBulletCheckPoint = gm->Bullet;
    }
}

void LevelManager::StartGame() {
    StartRoutine(CountDownTimer());
}

// Runs one tick. The state is read after the wait, so if play has stopped by then no second is
// taken off and the chain ends; it does not resume until a new count-down is started.
Routine LevelManager::CountDownTimer() {
    co_await WaitSeconds{1};
    if (!GameManager::Instance(engine()) ||
        GameManager::Instance(engine())->State != GameManager::GameState::Playing)
        co_return;
    currentTimer -= 1;
    // Equality sounds the alarm on a single tick of a count-down: with the defaults 120 and 60, on
    // the 60th. A count-down that starts at or below alarmTimeLess skips it.
    if (currentTimer == alarmTimeLess) {
        SoundManager::PlaySfx(engine(), soundTimeLess, soundTimeLessVolume);
    } else if (currentTimer <= 0) {
        SoundManager::PlaySfx(engine(), soundTimeUp, soundTimeUpVolume);
        KillPlayer();
    }
    // At 1 another tick is due, which brings the timer to 0 and kills the player; at 0 the chain
    // stops.
    if (currentTimer >= 1) StartRoutine(CountDownTimer());
}

void LevelManager::KillPlayer() {
    if (IHero* p = Player.get()) p->Kill();
    if (IFollowCamera* c = Camera.get()) c->SetFollowing(false);
    if (GameManager::Instance(engine())) GameManager::Instance(engine())->GameOver();
}

void LevelManager::GotoCheckPoint() {
    if (_currentCheckpointIndex >= 0) {
        CheckPoint* cp = _checkpoints[_currentCheckpointIndex].get();
        if (cp && Player) cp->SpawnPlayer(*Player);
    } else {
        log::Error("Level data error: no checkpoint to continue from");
    }
    // Undoes the stop that KillPlayer put on the camera.
    if (IFollowCamera* c = Camera.get()) c->SetFollowing(true);
    currentTimer = saveTimerCheckPoint;
    StartRoutine(CountDownTimer());
}

// Player, Camera, the checkpoint list and the running timers are not fields here, because Awake
// and Start overwrite them.
void LevelManager::Register(Registry& r) {
    r.Register<LevelManager>("LevelManager")
        .field("isLastLevelOfWorld", &LevelManager::isLastLevelOfWorld)
        .field("LevelName", &LevelManager::LevelName)
        .field("nextLevelName", &LevelManager::nextLevelName)
        .field("timer", &LevelManager::timer)
        .field("alarmTimeLess", &LevelManager::alarmTimeLess)
        .field("soundCheckpoint", &LevelManager::soundCheckpoint)
        .field("soundCheckpointVolume", &LevelManager::soundCheckpointVolume)
        .field("soundTimeLess", &LevelManager::soundTimeLess)
        .field("soundTimeLessVolume", &LevelManager::soundTimeLessVolume)
        .field("soundTimeUp", &LevelManager::soundTimeUp)
        .field("soundTimeUpVolume", &LevelManager::soundTimeUpVolume)
        .op("StartGame", &LevelManager::StartGame)
        .op("KillPlayer", &LevelManager::KillPlayer)
        .op("GotoCheckPoint", &LevelManager::GotoCheckPoint);
}

}  // namespace kelp
