#include "engine/render/sharp_scale.h"

#include <algorithm>
#include <cstring>

namespace kelp {

namespace {

// a and b mixed channel by channel, `w` (0..256) parts of b; two channels at a time.
inline std::uint32_t Mix(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    const std::uint32_t v = 256 - w;
    const std::uint32_t lo = (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const std::uint32_t hi =
        (((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
    return lo | hi;
}

}  // namespace

std::vector<SharpScaler::Tap> SharpScaler::Taps(int src, int dst) {
    // Output pixel i covers source [i * src / dst, (i + 1) * src / dst): at most one pixel
    // long, so it meets at most two source pixels. Counted in 1/dst of a source pixel.
    std::vector<Tap> taps(static_cast<std::size_t>(dst));
    const long long s = src, d = dst;
    for (long long i = 0; i < d; ++i) {
        const long long begin = i * s, end = begin + s;
        const long long first = begin / d;
        const long long edge = (first + 1) * d;
        std::uint32_t w = 0;
        if (end > edge && first + 1 < s)
            w = static_cast<std::uint32_t>(((end - edge) * 256 + s / 2) / s);
        taps[static_cast<std::size_t>(i)] = {static_cast<int>(first), std::min(w, 256u)};
    }
    return taps;
}

bool SharpScaler::Configure(int srcW, int srcH, int dstW, int dstH) {
    if (srcW == srcW_ && srcH == srcH_ && dstW == dstW_ && dstH == dstH_ && configured())
        return true;
    cols_.clear();
    rows_.clear();
    srcW_ = srcH_ = dstW_ = dstH_ = 0;
    if (srcW <= 0 || srcH <= 0 || dstW < srcW || dstH < srcH) return false;
    srcW_ = srcW;
    srcH_ = srcH;
    dstW_ = dstW;
    dstH_ = dstH;
    cols_ = Taps(srcW, dstW);
    rows_ = Taps(srcH, dstH);
    lineA_.assign(static_cast<std::size_t>(dstW), 0);
    lineB_.assign(static_cast<std::size_t>(dstW), 0);
    return true;
}

PixelRect SharpScaler::OutputOf(PixelRect source) const {
    if (!configured()) return {};
    const int x0 = std::clamp(source.x, 0, srcW_), x1 = std::clamp(source.x + source.w, 0, srcW_);
    const int y0 = std::clamp(source.y, 0, srcH_), y1 = std::clamp(source.y + source.h, 0, srcH_);
    if (x1 <= x0 || y1 <= y0) return {};
    // Output pixels that start in a source pixel before it, but reach into it, count too.
    auto begin = [](long long p, long long s, long long d) {
        return static_cast<int>(std::max(0LL, p * d / s - 1));
    };
    auto end = [](long long p, long long s, long long d) {
        return static_cast<int>(std::min(d, (p * d + s - 1) / s + 1));
    };
    PixelRect r;
    r.x = begin(x0, srcW_, dstW_);
    r.y = begin(y0, srcH_, dstH_);
    r.w = end(x1, srcW_, dstW_) - r.x;
    r.h = end(y1, srcH_, dstH_) - r.y;
    return r;
}

void SharpScaler::Scale(const std::uint32_t* src, int srcPitch, std::uint32_t* dst, int dstPitch,
                        PixelRect area) {
    if (!configured()) return;
    const int x0 = std::max(0, area.x), x1 = std::min(dstW_, area.x + area.w);
    const int y0 = std::max(0, area.y), y1 = std::min(dstH_, area.y + area.h);
    if (x1 <= x0 || y1 <= y0) return;
    const std::size_t span = static_cast<std::size_t>(x1 - x0);

    // Source rows enlarged across are kept for the output rows after, which mostly show the
    // same ones: rows go down in order, so two lines are enough.
    int rowInA = -1, rowInB = -1;
    auto across = [&](int row, std::vector<std::uint32_t>& line) {
        const std::uint32_t* s = src + static_cast<std::ptrdiff_t>(row) * srcPitch;
        for (int x = x0; x < x1; ++x) {
            const Tap& t = cols_[static_cast<std::size_t>(x)];
            const std::uint32_t a = s[t.first];
            line[static_cast<std::size_t>(x)] = t.weight ? Mix(a, s[t.first + 1], t.weight) : a;
        }
    };
    auto line = [&](int row) -> const std::uint32_t* {
        if (row == rowInA) return lineA_.data() + x0;
        if (row == rowInB) return lineB_.data() + x0;
        // Replace whichever line holds the row further up: it is not needed again.
        if (rowInA < rowInB) {
            across(row, lineA_);
            rowInA = row;
            return lineA_.data() + x0;
        }
        across(row, lineB_);
        rowInB = row;
        return lineB_.data() + x0;
    };

    for (int y = y0; y < y1; ++y) {
        const Tap& t = rows_[static_cast<std::size_t>(y)];
        std::uint32_t* out = dst + static_cast<std::ptrdiff_t>(y) * dstPitch + x0;
        const std::uint32_t* a = line(t.first);
        if (!t.weight) {
            std::memcpy(out, a, span * sizeof(std::uint32_t));
            continue;
        }
        // The row below goes to the other line: the one holding t.first is the lower row.
        const std::uint32_t* b = line(t.first + 1);
        for (std::size_t i = 0; i < span; ++i) out[i] = Mix(a[i], b[i], t.weight);
    }
}

}  // namespace kelp
