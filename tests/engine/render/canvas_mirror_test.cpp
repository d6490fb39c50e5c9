// Mirrored sprites drawn with the software renderer, checked pixel by pixel next to unmirrored
// ones: whole pictures, scaled, wrapped by texture offsets, tinted, flipped both ways, and after
// the atlas changes.
#include <gtest/gtest.h>

#include "engine/render/offscreen.h"
#include "engine/render/render_system.h"
#include "tests/engine/render/render_test_support.h"

namespace kelp {
namespace {

constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255};

// Several sprites side by side, so that mirrored source rectangles land away from the middle.
constexpr const char* kSprites =
    "sprite block 3x3 pivot 0,0\nwww\nwww\nwww\n\n"
    "sprite bar 4x1 pivot 0,0\nrgbw\n\n"
    "sprite corner 4x2 pivot 0,0\nrgbw\ngggr\n\n"
    "sprite column 1x3 pivot 0,0\nr\ng\nb\n\n"
    "sprite dot 1x1 pivot 0,0\nb\n";

class CanvasMirrorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        out = OffscreenRenderer::Create(error);
        ASSERT_TRUE(out) << error;
        atlas = render_test::AtlasOf(kSprites);
    }
    // A screen item: the pivot (bottom left of the picture) at logical pixel (x, y) from the
    // top left; mirrored pictures extend to the left of it.
    DrawItem Item(const std::string& sprite, int x, int y, Vec2 scale = {1, 1}) {
        DrawItem i;
        i.kind = DrawItem::Kind::Sprite;
        i.screenSpace = true;
        i.sprite = atlas->Find(sprite);
        EXPECT_TRUE(i.sprite) << sprite;
        i.position = {static_cast<float>(x), static_cast<float>(View::kHeight - y)};
        i.scale = scale;
        i.color = {1, 1, 1, 1};
        return i;
    }
    void Draw(std::vector<DrawItem> items) {
        FramePlan p;
        p.clearColor = {0, 0, 0, 1};
        p.items = std::move(items);
        RenderSystem::Arrange(p, std::nullopt);
        out->Render(p, atlas);
    }
    std::string Row(int y, int x0, int n) {
        std::string s;
        for (int x = x0; x < x0 + n; ++x) {
            Rgba c = out->Pixel(x, y);
            s += c == kRed     ? 'r'
                 : c == kGreen ? 'g'
                 : c == kBlue  ? 'b'
                 : c == kWhite ? 'w'
                 : c == kBlack ? '.'
                               : '?';
        }
        return s;
    }
    std::string Column(int x, int y0, int n) {
        std::string s;
        for (int y = y0; y < y0 + n; ++y) s += Row(y, x, 1);
        return s;
    }

    std::unique_ptr<OffscreenRenderer> out;
    std::shared_ptr<Atlas> atlas;
};

TEST_F(CanvasMirrorTest, MirroredAndUnmirroredSpritesSideBySide) {
    // Rows given are the picture's rows from the top; y is the row just below the picture.
    Draw({Item("bar", 10, 11), Item("bar", 30, 11, {-1, 1}), Item("corner", 40, 22),
          Item("corner", 60, 22, {-1, 1}), Item("block", 70, 33), Item("block", 80, 33, {-1, 1}),
          Item("dot", 90, 11, {-1, 1})});
    EXPECT_EQ(Row(10, 8, 8), "..rgbw..");
    EXPECT_EQ(Row(10, 24, 8), "..wbgr..");
    EXPECT_EQ(Row(9, 24, 8), "........");
    EXPECT_EQ(Row(11, 24, 8), "........");
    EXPECT_EQ(Row(20, 38, 8), "..rgbw..");
    EXPECT_EQ(Row(21, 38, 8), "..gggr..");
    EXPECT_EQ(Row(20, 54, 8), "..wbgr..");
    EXPECT_EQ(Row(21, 54, 8), "..rggg..");
    EXPECT_EQ(Row(22, 54, 8), "........");
    for (int y = 30; y < 33; ++y) {
        EXPECT_EQ(Row(y, 69, 5), ".www.");
        EXPECT_EQ(Row(y, 76, 5), ".www.");
    }
    EXPECT_EQ(Row(10, 88, 3), ".b.");
}

TEST_F(CanvasMirrorTest, MirroredSpritesScaleLikeUnmirroredOnes) {
    Draw({Item("corner", 10, 20, {2, 3}), Item("corner", 50, 40, {-2, 3}),
          Item("bar", 100, 50, {-3, 1})});
    for (int y = 14; y < 17; ++y) EXPECT_EQ(Row(y, 9, 10), ".rrggbbww.") << y;
    for (int y = 17; y < 20; ++y) EXPECT_EQ(Row(y, 9, 10), ".ggggggrr.") << y;
    for (int y = 34; y < 37; ++y) EXPECT_EQ(Row(y, 41, 10), ".wwbbggrr.") << y;
    for (int y = 37; y < 40; ++y) EXPECT_EQ(Row(y, 41, 10), ".rrgggggg.") << y;
    EXPECT_EQ(Row(40, 41, 10), "..........");
    EXPECT_EQ(Row(49, 87, 14), ".wwwbbbgggrrr.");
}

TEST_F(CanvasMirrorTest, MirroredTextureOffsetsWrapTheMirroredPicture) {
    struct Case {
        float offset;
        const char* plain;
        const char* mirrored;
    } cases[] = {{0, "rgbw", "wbgr"},
                 {0.25f, "gbwr", "rwbg"},
                 {0.5f, "bwrg", "grwb"},
                 {-0.25f, "wrgb", "bgrw"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        DrawItem plain = Item("bar", 10, 11), mirrored = Item("bar", 30, 11, {-1, 1}),
                 wide = Item("bar", 60, 21, {-2, 1});
        plain.textureOffset = mirrored.textureOffset = wide.textureOffset = {c.offset, 0};
        Draw({plain, mirrored, wide});
        EXPECT_EQ(Row(10, 9, 6), std::string(".") + c.plain + ".");
        EXPECT_EQ(Row(10, 25, 6), std::string(".") + c.mirrored + ".");
        std::string twice;
        for (const char* p = c.mirrored; *p; ++p) twice += std::string(2, *p);
        EXPECT_EQ(Row(20, 51, 10), "." + twice + ".");
    }
}

TEST_F(CanvasMirrorTest, TintsReachMirroredSprites) {
    DrawItem a = Item("bar", 10, 11), b = Item("bar", 30, 11, {-1, 1}),
             c = Item("bar", 40, 11, {-1, 1}), d = Item("bar", 50, 11);
    a.color = b.color = {0, 1, 0, 1};  // green: red and blue go black, white goes green
    Draw({a, b, c, d});
    EXPECT_EQ(Row(10, 10, 4), ".g.g");
    EXPECT_EQ(Row(10, 26, 4), "g.g.");
    EXPECT_EQ(Row(10, 36, 4), "wbgr") << "the tint is undone for the next sprite";
    EXPECT_EQ(Row(10, 50, 4), "rgbw");
    // Half transparent white over black: the same grey either way.
    a.color = b.color = {1, 1, 1, 0.5f};
    a.sprite = b.sprite = atlas->Find("block");
    Draw({a, b});
    EXPECT_EQ(out->Pixel(11, 9), out->Pixel(28, 9));
    EXPECT_NE(out->Pixel(11, 9), kBlack);
    EXPECT_NE(out->Pixel(11, 9), kWhite);
}

TEST_F(CanvasMirrorTest, FlippedBothWaysAndUpsideDown) {
    Draw({Item("corner", 20, 12, {-1, -1}), Item("corner", 30, 12, {1, -1}),
          Item("column", 50, 20, {-1, -1}), Item("column", 60, 20, {-2, 1})});
    // Upside down pictures hang below their pivot.
    EXPECT_EQ(Row(12, 15, 6), ".rggg.");
    EXPECT_EQ(Row(13, 15, 6), ".wbgr.");
    EXPECT_EQ(Row(12, 29, 6), ".gggr.");
    EXPECT_EQ(Row(13, 29, 6), ".rgbw.");
    EXPECT_EQ(Column(49, 19, 5), ".bgr.");
    EXPECT_EQ(Column(58, 16, 5), ".rgb.");
    EXPECT_EQ(Row(18, 57, 4), ".gg.");
}

TEST_F(CanvasMirrorTest, ANewAtlasGetsItsOwnMirroredPicture) {
    Draw({Item("corner", 20, 12, {-1, 1})});
    EXPECT_EQ(Row(10, 15, 6), ".wbgr.");
    // Another layout: the corner sits elsewhere in a narrower atlas.
    atlas = render_test::AtlasOf("sprite corner 4x2 pivot 0,0\nbbrw\nwggg\n\nsprite dot 1x1\nr\n");
    Draw({Item("corner", 20, 12, {-1, 1}), Item("corner", 30, 12)});
    EXPECT_EQ(Row(10, 15, 6), ".wrbb.");
    EXPECT_EQ(Row(11, 15, 6), ".gggw.");
    EXPECT_EQ(Row(10, 29, 6), ".bbrw.");
}

}  // namespace
}  // namespace kelp
