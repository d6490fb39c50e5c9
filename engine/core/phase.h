#pragma once
// The order in which the engine runs one frame. This is the one place that documents it;
// Engine::Frame follows it step by step.

namespace kelp {

enum class Phase {
    /// 1. The input of this frame is captured into one InputFrame; components read only that.
    ///    Outcomes that other threads posted to the completion queue so far become due.
    Input,
    /// 2. Fixed steps of GameTime::kFixedStep game time, as many as the frame's game time needs
    ///    (bounded): each component's FixedUpdate, then every system's physics step, then
    ///    trigger callbacks (enter, stay every step, exit).
    FixedSteps,
    /// 3. Start for every component enabled since the last frame, then every Update.
    Update,
    /// 4. The completions that became due in phase 1 are applied, in posting order (each
    ///    ends its AsyncOperation and runs what its service does on the main thread); then
    ///    routines whose wait is over resume; delayed calls whose time has come run.
    Routines,
    /// 5. Every component's LateUpdate (the player's move and the camera run here).
    AfterUpdate,
    /// 6. Objects marked for removal go, objects created this frame join the frame loop,
    ///    a requested scene load happens.
    Flush,
    /// 7. Render (skipped headless).
    Render,
};

}  // namespace kelp
