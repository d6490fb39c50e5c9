#pragma once
// Jump assists a player may switch on in the options (both off by default, when the player
// behaves exactly as designed): coyote time lets a jump count as a ground jump shortly after
// walking off a ledge; jump buffering keeps a jump pressed shortly before landing.
namespace kelp {

class Engine;

struct AssistSettings {
    bool coyoteTime = false;
    float coyoteDuration = 0.1f;
    bool jumpBuffer = false;
    float jumpBufferDuration = 0.12f;

    /// The settings in force in `engine` (from the settings file at start-up).
    static AssistSettings& Of(Engine& engine);
};

}  // namespace kelp
