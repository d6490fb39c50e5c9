#pragma once
// The player's settings, kept in settings.json in the data directory: music and effects
// volume and whether sound is off, fullscreen and how the picture fills the window, the jump
// assists, and which keys and controller inputs do each action:
//
//   "bindings": {"Jump": ["Space", "Up"], "Left": ["A", "Left"], ...},
//   "controllers": {"PS4": {"Jump": ["b"], ...}, ...}
//
// (SDL's names for keys and controller inputs; a controller type without a layout of its own
// uses the default one). Files written before actions, whose bindings named game keys ("Space":
// ["Space", "Z"]), read as the actions those keys did. A missing file gives the defaults; a
// damaged one gives the defaults too, with a logged error, and is left as it is until the player
// changes a setting.
#include <string>

#include "engine/core/input_bindings.h"
#include "engine/render/screen_math.h"

namespace kelp {

class Engine;

struct GameSettings {
    float musicVolume = 1.0f;    // 0..1, on top of the game's own mix
    float effectsVolume = 1.0f;  // 0..1
    bool mute = false;           // no sound, and the sound device is not opened
    bool fullscreen = false;
    Scaling scaling = Scaling::Fill;
    bool coyoteTime = false;
    float coyoteDuration = 0.1f;
    bool jumpBuffer = false;
    float jumpBufferDuration = 0.12f;
    InputBindings bindings;
    // "accounts": where the account service is. An empty server runs it inside the game, on
    // the data directory; the Google issuer and the game's client id there
    // (GlobalValue.GoogleWebAPI when set).
    std::string accountServer;
    std::string googleIssuer;
    std::string googleClientId;
    /// "backend": where the hosted services are. "local" (the only one so far): the embedded
    /// ones in this process, whose probe always answers.
    std::string backend = "local";
    /// "developer.tools": the menu's Developer section (reset, unlock all, test mode).
    bool developerTools = false;
    /// --dev-tools: the Developer section for this run only; never saved.
    bool developerToolsForRun = false;
    bool DeveloperToolsOn() const { return developerTools || developerToolsForRun; }

    /// Reads `path`; false (with `error`) when the file exists but cannot be used. A name this
    /// game does not know (an action, a key, a controller type or input) is one logged warning
    /// naming it: it stays where it is, doing nothing, and the rest of the file applies.
    bool Load(const std::string& path, std::string& error);
    /// Writes `path` whole (through a temporary file, so a crash leaves the old one).
    bool Save(const std::string& path, std::string& error) const;
    /// Puts the assists into effect in `engine`.
    void Apply(Engine& engine) const;

    /// The settings in force in `engine`.
    static GameSettings& Of(Engine& engine);
    /// Where the engine's settings are saved ("" : they are not).
    static std::string& PathOf(Engine& engine);
    /// Saves Of(engine) to PathOf(engine), logging a failure.
    static void Save(Engine& engine);
};

}  // namespace kelp
