#pragma once
// The logical screen (480 x 270 pixels) placed in a window or display: scaled by whole
// numbers and centred, with bars where the aspect differs.
#include "engine/core/math.h"

namespace kelp {

struct Letterbox {
    float scale = 1;   // window pixels per logical pixel (whole when the window allows)
    int x = 0, y = 0;  // top-left corner of the picture in the window, pixels
    int w = 0, h = 0;  // its size in window pixels
    bool operator==(const Letterbox&) const = default;
};

/// The largest whole scale that fits; an output smaller than the logical screen gets the
/// fractional scale that fits it instead, so that nothing is cut off.
Letterbox FitLogical(int outputW, int outputH, int logicalW = 480, int logicalH = 270);

/// A window pixel (origin top left) as a logical screen point (origin top left), clamped to
/// the screen so that a press released over a bar still lands somewhere.
Vec2 WindowToLogical(const Letterbox& box, float x, float y, int logicalW = 480,
                     int logicalH = 270);

/// Steps a fixed-length simulation from a real-time clock: real time accumulates and every
/// whole frame length in it is one frame due. At most `maxFramesPerTick` are due at once; a
/// longer stall (a dragged window, a breakpoint) is dropped rather than caught up, so the game
/// slows down instead of spiralling.
class FramePacer {
  public:
    explicit FramePacer(double frameLength = 1.0 / 60.0, int maxFramesPerTick = 4)
        : frameLength_(frameLength), maxFrames_(maxFramesPerTick) {}
    /// Adds `seconds` of real time; returns how many frames to simulate now.
    int Advance(double seconds);
    double frameLength() const { return frameLength_; }
    /// Real time waiting for the next frame, as a fraction of a frame.
    double pending() const { return accumulator_ / frameLength_; }

  private:
    double frameLength_;
    int maxFrames_;
    double accumulator_ = 0;
};

}  // namespace kelp
