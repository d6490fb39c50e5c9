// The sharp enlargement of the software window: nearest pixels at whole ratios, even blocks
// with mixed edges between them otherwise, and a part made again equal to the whole.
#include "engine/render/sharp_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace kelp {
namespace {

struct Picture {
    int w, h;
    std::vector<std::uint32_t> px;
    Picture(int w_, int h_) : w(w_), h(h_), px(static_cast<std::size_t>(w_) * h_, 0) {}
    std::uint32_t& at(int x, int y) { return px[static_cast<std::size_t>(y) * w + x]; }
    std::uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
};

Picture Scaled(const Picture& src, int w, int h) {
    SharpScaler s;
    EXPECT_TRUE(s.Configure(src.w, src.h, w, h));
    Picture out(w, h);
    s.Scale(src.px.data(), src.w, out.px.data(), w, {0, 0, w, h});
    return out;
}

Picture Noise(int w, int h, unsigned seed) {
    Picture p(w, h);
    std::mt19937 rng(seed);
    for (auto& v : p.px) v = static_cast<std::uint32_t>(rng()) | 0xFF000000u;
    return p;
}

int Channel(std::uint32_t v, int c) {
    return static_cast<int>((v >> (8 * c)) & 0xFF);
}

TEST(SharpScaleTest, AWholeRatioIsTheNearestPixelEnlargement) {
    Picture src = Noise(48, 27, 1);
    for (int k : {1, 2, 3, 5}) {
        Picture out = Scaled(src, 48 * k, 27 * k);
        for (int y = 0; y < out.h; ++y)
            for (int x = 0; x < out.w; ++x)
                ASSERT_EQ(out.at(x, y), src.at(x / k, y / k)) << k << "x at " << x << "," << y;
    }
}

TEST(SharpScaleTest, OtherRatiosGiveEvenBlocksWithOnlyTheirEdgesMixed) {
    // Columns of alternating black and white, 2.67 and 1.67 output pixels each.
    for (int outW : {1280, 800}) {
        SCOPED_TRACE(outW);
        Picture src(480, 1);
        for (int x = 0; x < 480; ++x) src.at(x, 0) = x % 2 ? 0xFFFFFFFFu : 0xFF000000u;
        Picture out = Scaled(src, outW, 1);
        const double ratio = outW / 480.0;
        int mixed = 0;
        for (int x = 0; x < outW; ++x) {
            const std::uint32_t v = out.at(x, 0);
            if (v == 0xFF000000u || v == 0xFFFFFFFFu) continue;
            ++mixed;
            // A mix of the two neighbours: grey, channels equal, and never a pixel away
            // from an edge between two source pixels.
            EXPECT_EQ(Channel(v, 0), Channel(v, 1));
            EXPECT_EQ(Channel(v, 1), Channel(v, 2));
            const double edge = std::round((x + 0.5) / ratio) * ratio;
            EXPECT_LT(std::abs(edge - (x + 0.5)), 1.0) << x;
        }
        // Every source pixel keeps floor(ratio) or one fewer whole pixels of its own: none
        // dropped, none doubled.
        for (int i = 0; i < 480; ++i) {
            int own = 0;
            const int from = static_cast<int>(std::floor(i * ratio));
            const int to = std::min(outW, static_cast<int>(std::ceil((i + 1) * ratio)));
            for (int x = from; x < to; ++x) own += out.at(x, 0) == src.at(i, 0);
            ASSERT_GE(own, static_cast<int>(ratio) - 1) << i;
            ASSERT_LE(own, static_cast<int>(ratio)) << i;
        }
        EXPECT_GT(mixed, 0);
        EXPECT_LT(mixed, 480) << "at most one mixed pixel per edge, none on exact edges";
    }
}

TEST(SharpScaleTest, TheMixFollowsTheCoverage) {
    // Two source pixels made three: the middle one is half of each.
    Picture src(2, 1);
    src.at(0, 0) = 0xFF000000u;
    src.at(1, 0) = 0xFFC8C8C8u;
    Picture out = Scaled(src, 3, 1);
    EXPECT_EQ(out.at(0, 0), 0xFF000000u);
    EXPECT_NEAR(Channel(out.at(1, 0), 0), 100, 1);
    EXPECT_EQ(Channel(out.at(1, 0), 3), 0xFF);
    EXPECT_EQ(out.at(2, 0), 0xFFC8C8C8u);
}

TEST(SharpScaleTest, APartMadeAgainMatchesTheWhole) {
    const int W = 1280, H = 720;
    Picture src = Noise(480, 270, 7);
    Picture full = Scaled(src, W, H);
    SharpScaler s;
    ASSERT_TRUE(s.Configure(480, 270, W, H));
    Picture out = full;
    struct {
        PixelRect changed;
    } cases[] = {{{0, 0, 1, 1}},     {{479, 269, 1, 1}}, {{100, 50, 37, 3}},
                 {{0, 100, 480, 1}}, {{200, 0, 1, 270}}, {{0, 0, 480, 270}}};
    unsigned seed = 11;
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.changed.x) + "," + std::to_string(c.changed.y));
        std::mt19937 rng(seed++);
        for (int y = c.changed.y; y < c.changed.y + c.changed.h; ++y)
            for (int x = c.changed.x; x < c.changed.x + c.changed.w; ++x)
                src.at(x, y) = static_cast<std::uint32_t>(rng()) | 0xFF000000u;
        const PixelRect part = s.OutputOf(c.changed);
        EXPECT_FALSE(part.empty());
        s.Scale(src.px.data(), 480, out.px.data(), W, part);
        EXPECT_EQ(out.px, Scaled(src, W, H).px) << "what the part left out did not change";
    }
    EXPECT_TRUE(s.OutputOf({480, 0, 5, 5}).empty());
}

TEST(SharpScaleTest, AnOutputSmallerThanTheSourceIsRefused) {
    SharpScaler s;
    EXPECT_FALSE(s.Configure(480, 270, 479, 720));
    EXPECT_FALSE(s.configured());
    std::vector<std::uint32_t> dst(4, 7);
    s.Scale(nullptr, 0, dst.data(), 2, {0, 0, 2, 2});  // nothing to do, nothing touched
    EXPECT_EQ(dst, std::vector<std::uint32_t>(4, 7));
}

}  // namespace
}  // namespace kelp
