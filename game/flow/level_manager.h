#pragma once
// The level's checkpoints, the player's placement at them, the level timer, and the single
// path through which the player dies.
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"
#include "game/flow/actors.h"

namespace kelp {

class CheckPoint;

class LevelManager : public Component {
  public:
    /// The LevelManager of the game running in `engine`, or null.
    static LevelManager* Instance(Engine& engine);
    Ref<IHero> Player;
    Ref<IFollowCamera> Camera;
    std::vector<Ref<CheckPoint>> _checkpoints;
    int _currentCheckpointIndex = 0;
    bool isLastLevelOfWorld = false;
    std::string LevelName = "World 01-01";
    std::string nextLevelName;
    int timer = 120;
    int currentTimer = 120;
    int saveTimerCheckPoint = 120;
    int alarmTimeLess = 60;
    AudioClipRef soundCheckpoint;
    float soundCheckpointVolume = 0.5f;
    AudioClipRef soundTimeLess;
    float soundTimeLessVolume = 0.5f;
    AudioClipRef soundTimeUp;
    float soundTimeUpVolume = 0.5f;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    /// Starts the count-down.
    void StartGame();
    void KillPlayer();
    void GotoCheckPoint();
    Routine CountDownTimer();
    Routine BeginGameAfterCo(float time);

    static void Register(Registry& r);
};

}  // namespace kelp
