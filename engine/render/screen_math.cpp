/*
 * Places the logical screen in an output, maps window points back to it and paces the simulation.
 * FitScreen starts from the whole-number box of FitLogical, replaces it for Fill where the output
 * is large enough, then derives prescale, smoothing and borders from the final box.
 * WindowToLogical undoes such a box, so it needs the one the picture was drawn with. FramePacer
 * stands apart and carries unused time from call to call.
 */
#include "engine/render/screen_math.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace kelp {

Letterbox FitLogical(int outputW, int outputH, int logicalW, int logicalH) {
    Letterbox b;
    if (outputW <= 0 || outputH <= 0 || logicalW <= 0 || logicalH <= 0) return b;
    // Integer division rounds down: 1366 x 768 gives min(2, 2) = 2, a picture of 960 x 540 with
    // 203 pixels left and 114 above. Zero means that not even scale 1 fits.
    int whole = std::min(outputW / logicalW, outputH / logicalH);
    if (whole >= 1) {
        b.scale = static_cast<float>(whole);
        b.w = logicalW * whole;
        b.h = logicalH * whole;
    } else {
        float s = std::min(static_cast<float>(outputW) / static_cast<float>(logicalW),
                           static_cast<float>(outputH) / static_cast<float>(logicalH));
        b.scale = s;
        // Rounding down keeps the picture inside the output, and the minimum of 1 keeps a tiny
        // output from getting an empty one.
        b.w = std::max(1, static_cast<int>(std::floor(static_cast<float>(logicalW) * s)));
        b.h = std::max(1, static_cast<int>(std::floor(static_cast<float>(logicalH) * s)));
    }
    b.x = (outputW - b.w) / 2;
    b.y = (outputH - b.h) / 2;
    return b;
}

std::string ScalingName(Scaling scaling) {
    return scaling == Scaling::Fill ? "Fill" : "Pixel perfect";
}

std::optional<Scaling> ScalingFromName(std::string_view name) {
    std::string key;
    for (char c : name) {
        if (c == '-' || c == '_' || c == ' ') continue;
        // tolower is undefined for negative values other than EOF, which a plain char may hold,
        // hence the cast.
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (key == "fill") return Scaling::Fill;
    if (key == "pixelperfect") return Scaling::PixelPerfect;
    return std::nullopt;
}

ScreenFit FitScreen(int outputW, int outputH, Scaling scaling, int logicalW, int logicalH) {
    ScreenFit f;
    if (outputW <= 0 || outputH <= 0 || logicalW <= 0 || logicalH <= 0) return f;
    Letterbox& b = f.box;
    b = FitLogical(outputW, outputH, logicalW, logicalH);
    const bool shrunk = outputW < logicalW || outputH < logicalH;
    if (scaling == Scaling::Fill && !shrunk) {
        // The axis that runs out first is filled; the other keeps the shape, rounded to
        // whole pixels.
        const long long lw = logicalW, lh = logicalH;
        // Multiplying crosswise compares the two shapes without rounding, and long long keeps the
        // products from overflowing int.
        if (static_cast<long long>(outputW) * lh <= static_cast<long long>(outputH) * lw) {
            b.w = outputW;
            // Adding half the divisor rounds to the nearest pixel: a width of 1000 gives (540000 +
            // 480) / 960 = 563.
            b.h = static_cast<int>(std::min<long long>(
                outputH, (static_cast<long long>(outputW) * lh * 2 + lw) / (2 * lw)));
        } else {
            b.h = outputH;
            b.w = static_cast<int>(std::min<long long>(
                outputW, (static_cast<long long>(outputH) * lw * 2 + lh) / (2 * lh)));
        }
        b.scale = static_cast<float>(b.w) / static_cast<float>(logicalW);
        b.x = (outputW - b.w) / 2;
        b.y = (outputH - b.h) / 2;
    }
    const bool whole = b.w % logicalW == 0 && b.h % logicalH == 0 &&
                       b.w / logicalW == b.h / logicalH && b.w >= logicalW;
    if (whole) {
        f.prescale = b.w / logicalW;
    } else if (!shrunk) {
        // Rounded up, so that the smooth step only reduces: a box of 1000 x 563 is enlarged 3
        // times to 1440 x 810 first.
        f.prescale = std::max(b.w / logicalW + (b.w % logicalW ? 1 : 0),
                              b.h / logicalH + (b.h % logicalH ? 1 : 0));
        f.smooth = true;
    }
    f.left = b.x;
    f.top = b.y;
    // The right and bottom borders take the odd pixel: an output 961 wide with a 960 box has 0 on
    // the left and 1 on the right.
    f.right = outputW - b.x - b.w;
    f.bottom = outputH - b.y - b.h;
    return f;
}

Vec2 WindowToLogical(const Letterbox& box, float x, float y, int logicalW, int logicalH) {
    if (box.scale <= 0) return {0, 0};
    float lx = (x - static_cast<float>(box.x)) / box.scale;
    float ly = (y - static_cast<float>(box.y)) / box.scale;
    return {std::clamp(lx, 0.0f, static_cast<float>(logicalW)),
            std::clamp(ly, 0.0f, static_cast<float>(logicalH))};
}

int FramePacer::Advance(double seconds) {
    if (seconds > 0) accumulator_ += seconds;
    // The small allowance counts a frame as due when rounding leaves the sum a hair short of it.
    int due = static_cast<int>(std::floor(accumulator_ / frameLength_ + 1e-9));
    if (due > maxFrames_) {
        due = maxFrames_;
        // Even the part of a frame is dropped: with the defaults, 0.1 seconds makes 6 frames due,
        // 4 are returned and nothing is carried over.
        accumulator_ = 0;
    } else {
        // The allowance above can take out slightly more than was there, so the rest is held at
        // zero.
        accumulator_ = std::max(0.0, accumulator_ - due * frameLength_);
    }
    return due;
}

}  // namespace kelp
