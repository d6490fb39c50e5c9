#include "engine/render/screen_math.h"

#include <algorithm>
#include <cmath>

namespace kelp {

Letterbox FitLogical(int outputW, int outputH, int logicalW, int logicalH) {
    Letterbox b;
    if (outputW <= 0 || outputH <= 0 || logicalW <= 0 || logicalH <= 0) return b;
    int whole = std::min(outputW / logicalW, outputH / logicalH);
    if (whole >= 1) {
        b.scale = static_cast<float>(whole);
        b.w = logicalW * whole;
        b.h = logicalH * whole;
    } else {
        float s = std::min(static_cast<float>(outputW) / static_cast<float>(logicalW),
                           static_cast<float>(outputH) / static_cast<float>(logicalH));
        b.scale = s;
        b.w = std::max(1, static_cast<int>(std::floor(static_cast<float>(logicalW) * s)));
        b.h = std::max(1, static_cast<int>(std::floor(static_cast<float>(logicalH) * s)));
    }
    b.x = (outputW - b.w) / 2;
    b.y = (outputH - b.h) / 2;
    return b;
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
    int due = static_cast<int>(std::floor(accumulator_ / frameLength_ + 1e-9));
    if (due > maxFrames_) {
        due = maxFrames_;
        accumulator_ = 0;
    } else {
        accumulator_ = std::max(0.0, accumulator_ - due * frameLength_);
    }
    return due;
}

}  // namespace kelp
