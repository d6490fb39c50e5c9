#pragma once
// The logical screen (480 x 270 pixels) placed in a window or display: scaled by whole
// numbers and centred with bars where the aspect differs ("Pixel perfect"), or as large as the
// window allows at the screen's shape ("Fill").
#include <optional>
#include <string>
#include <string_view>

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

/// How the logical screen fills a window. The logical screen itself never changes size.
enum class Scaling {
    PixelPerfect,  // the largest whole scale, borders round it
    Fill,          // the largest picture of the screen's shape, whole scale or not
};

/// "Pixel perfect" or "Fill", as settings and the command line write them.
std::string ScalingName(Scaling scaling);
/// The scaling a name stands for, ignoring case and treating '-', '_' and ' ' alike
/// ("fill", "pixel-perfect", "Pixel perfect"); nothing for any other name.
std::optional<Scaling> ScalingFromName(std::string_view name);

/// Where and how the picture goes in an output of some size.
struct ScreenFit {
    Letterbox box;  // the picture's place and size in the output
    // The frame is enlarged by this whole number with sharp (nearest) pixels first...
    int prescale = 1;
    // ...and then, when `smooth`, reduced to the box's size in one smooth step, so that every
    // logical pixel covers the same area and only the pixels on its edges are mixed. Without
    // it the enlarged frame is the picture.
    bool smooth = false;
    int left = 0, right = 0, top = 0, bottom = 0;  // the borders, in output pixels
    bool operator==(const ScreenFit&) const = default;
};

/// The picture for `scaling` in an output of outputW x outputH pixels, centred. Fill
/// reaches both edges of one axis (both axes when the output has the screen's shape); an
/// output smaller than the logical screen shrinks the picture without smoothing in both modes.
ScreenFit FitScreen(int outputW, int outputH, Scaling scaling, int logicalW = 480,
                    int logicalH = 270);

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
