#pragma once
// The player's settings, kept in settings.json in the data directory: music and effects
// volume and whether sound is off, fullscreen and how the picture fills the window, the jump
// assists and the key bindings. A missing file gives the
// defaults; a damaged one gives the defaults too, with a logged error, and is left as it is
// until the player changes a setting.
#include <map>
#include <string>
#include <vector>

#include "engine/core/input_frame.h"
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
    /// Game key (A, D, Left, Space, ...) -> the keyboard keys that press it (by key name).
    std::map<std::string, std::vector<std::string>> bindings = DefaultBindings();

    static std::map<std::string, std::vector<std::string>> DefaultBindings();

    /// Reads `path`; false (with `error`) when the file exists but cannot be used. A key
    /// name this game does not know, in a binding list, is a logged warning: it stays in the
    /// list, pressing nothing, and the rest of the file applies.
    bool Load(const std::string& path, std::string& error);
    /// Writes `path` whole (through a temporary file, so a crash leaves the old one).
    bool Save(const std::string& path, std::string& error) const;
    /// The game's input from the keyboard's: a game key is held, pressed or released when one
    /// of the keys bound to it is. Pointer events pass through.
    InputFrame Bind(const InputFrame& keyboard) const;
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
