#include "game/game_level_bindings.h"

namespace kelp {

tiled::LevelBindings GameLevelBindings() {
    tiled::LevelBindings b;
    b.fields = {
        {"timer", "LevelManager", "timer"},
        {"alarmTimeLess", "LevelManager", "alarmTimeLess"},
        {"LevelName", "LevelManager", "LevelName"},
        {"nextLevelName", "LevelManager", "nextLevelName"},
        {"isLastLevelOfWorld", "LevelManager", "isLastLevelOfWorld"},
        {"zeroLiveAction", "GameManager", "zeroLiveAction"},
        {"music", "SoundManager", "musicsGame"},
    };
    b.numbers = {"world", "level"};
    b.boundsComponent = "CameraFollow";
    b.boundsField = "Bounds";
    b.defaultIncludes = {"level-rig"};
    // The bounds, a trigger, stay off the layers characters collide with; one-way platforms are
    // tagged so that movers let a character up and down through them.
    b.boundsLayer = "Ignore Raycast";
    b.groundLayer = "Ground";
    b.platformsLayer = "Platform";
    b.platformsTag = "Through";
    return b;
}

}  // namespace kelp
