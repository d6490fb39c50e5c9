// The text-art formats: palette lines, sprite blocks and their errors, packing into the atlas.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/engine.h"
#include "engine/render/render_assets.h"
#include "engine/render/sprite_atlas.h"
#include "tests/engine/render/render_test_support.h"

namespace kelp {
namespace {

using render_test::AtlasOf;
using render_test::TestPalette;

TEST(PaletteTest, ReadsColoursWithAndWithoutAlpha) {
    Palette p = TestPalette();
    EXPECT_EQ(p.size(), 5u);
    EXPECT_EQ(p.Find('r'), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(p.Find('h'), (Rgba{255, 0, 0, 128}));
    // The dot is reserved for a clear pixel: Find knows it, while a palette line that tries to
    // define it is refused, as the next test shows.
    EXPECT_EQ(p.Find('.'), (Rgba{0, 0, 0, 0}));
    EXPECT_FALSE(p.Find('q').has_value());
}

TEST(PaletteTest, EachBadLineIsOneErrorAndTheRestStillLoad) {
    struct Case {
        const char* line;
        const char* mentions;
    } cases[] = {
        {"x #12345", "not a colour"},  {"x 123456", "not a colour"},
        {"x #gg0000", "not a colour"}, {". #ffffff", "cannot be a palette character"},
        {"xy #ffffff", "expected"},    {"r #00ff00", "defined twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Palette p;
        std::vector<std::string> errors;
        EXPECT_FALSE(
            p.Parse(std::string("r #ff0000\n") + c.line + "\nz #010203\n", "pal.txt", errors));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("pal.txt:2"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.mentions), std::string::npos) << errors[0];
        EXPECT_EQ(p.Find('r'), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(p.Find('z'), (Rgba{1, 2, 3, 255}));
    }
}

TEST(AtlasTest, ParsesSizePivotAndPixelsPerUnit) {
    auto a = AtlasOf(
        "# two sprites\n"
        "sprite one 3x2\n"
        "rgb\n"
        "w.h\n"
        "\n"
        "sprite two 2x4 pivot 1,0 ppu 32\n"
        "rr\n"
        "gg\n"
        "bb\n"
        "ww\n");
    SpriteRef one = a->Find("one"), two = a->Find("two");
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->width, 3);
    EXPECT_EQ(one->height, 2);
    // Without options the pivot is the centre and the scale is 16 pixels per unit.
    EXPECT_FLOAT_EQ(one->pivotX, 0.5f);
    EXPECT_FLOAT_EQ(one->pivotY, 0.5f);
    EXPECT_FLOAT_EQ(one->pixelsPerUnit, 16);
    // The pivot is written in pixels and stored as a fraction of the size: 1 of 2 wide gives 0.5,
    // and 0 of 4 high gives 0.
    EXPECT_FLOAT_EQ(two->pivotX, 0.5f);
    EXPECT_FLOAT_EQ(two->pivotY, 0.0f);
    EXPECT_FLOAT_EQ(two->pixelsPerUnit, 32);
    // Pixels are counted from the top left, in the order the rows are written, so (0, 3) of the
    // second sprite is in its last row, "ww".
    EXPECT_EQ(a->SpritePixel(*one, 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(a->SpritePixel(*one, 2, 0), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(a->SpritePixel(*one, 1, 1), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(a->SpritePixel(*one, 2, 1), (Rgba{255, 0, 0, 128}));
    EXPECT_EQ(a->SpritePixel(*two, 0, 3), (Rgba{255, 255, 255, 255}));
}

TEST(AtlasTest, EachBadBlockIsOneClearErrorAndTheOthersLoad) {
    struct Case {
        const char* name;
        const char* block;
        const char* mentions;
    } cases[] = {
        {"zero size", "sprite bad 0x2\nrr\nrr\n", "outside"},
        {"no size", "sprite bad\nrr\n", "needs a name and a size"},
        {"not a size", "sprite bad 2by2\nrr\nrr\n", "is not a size"},
        {"huge", "sprite bad 5000x1\nr\n", "outside"},
        {"short row", "sprite bad 3x2\nrrr\nrr\n", "has 2 characters"},
        {"too few rows", "sprite bad 2x3\nrr\nrr\n", "has 2 rows"},
        {"unknown character", "sprite bad 2x2\nrr\nrq\n", "'q'"},
        {"bad pivot", "sprite bad 2x2 pivot 1\nrr\nrr\n", "pivot"},
        {"bad ppu", "sprite bad 2x2 ppu 0\nrr\nrr\n", "ppu"},
        {"unknown option", "sprite bad 2x2 spin 3\nrr\nrr\n", "unknown option"},
        {"duplicate name", "sprite good 1x1\nb\n", "already defined at test.sprite:1"},
        {"not a header", "sprte bad 2x2\n", "expected \"sprite NAME WxH\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> errors;
        // The bad block sits between two good ones, so the parser must find its way back to the
        // next header without losing a sprite. In the duplicate case the first "good" has to stay
        // green and the blue one be dropped.
        auto a = AtlasOf(
            std::string("sprite good 1x1\ng\n\n") + c.block + "\nsprite after 1x1\nw\n", &errors);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("test.sprite:"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.mentions), std::string::npos) << errors[0];
        // The atlas itself answers null for an unknown name; the placeholder comes from the asset
        // lookup tested further down.
        EXPECT_EQ(a->Find("bad"), nullptr);
        ASSERT_TRUE(a->Find("good"));
        ASSERT_TRUE(a->Find("after"));
        EXPECT_EQ(a->SpritePixel(*a->Find("good"), 0, 0), (Rgba{0, 255, 0, 255}));
        EXPECT_EQ(a->SpritePixel(*a->Find("after"), 0, 0), (Rgba{255, 255, 255, 255}));
    }
}

TEST(AtlasTest, PackedSpritesNeverOverlapAndKeepTheirPixels) {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        // Mixes widths of 1 to 37 with heights of 1 to 29, so the packer meets many different
        // shapes. The fill colour cycles through r, g, b and w.
        int w = 1 + i % 37, h = 1 + (i * 7) % 29;
        text += "sprite s" + std::to_string(i) + " " + std::to_string(w) + "x" + std::to_string(h) +
                "\n";
        for (int y = 0; y < h; ++y)
            text += std::string(static_cast<std::size_t>(w), "rgbw"[i % 4]) + "\n";
        text += "\n";
    }
    auto a = AtlasOf(text);
    ASSERT_EQ(a->sprites().size(), 200u);
    std::vector<const Sprite*> all;
    for (auto& [n, s] : a->sprites()) all.push_back(s.get());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Sprite& s = *all[i];
        EXPECT_LE(s.atlasX + s.width, a->width());
        EXPECT_LE(s.atlasY + s.height, a->height());
        // Fails only for a sprite placed at (0, 0).
        EXPECT_GE(s.atlasX + s.atlasY, 1) << "the placeholder owns the corner";
        // Starting after i compares each pair once, 19900 pairs for 200 sprites.
        for (std::size_t k = i + 1; k < all.size(); ++k) {
            const Sprite& o = *all[k];
            // Two rectangles are apart when one ends where the other begins, or earlier, along
            // either axis. Touching edges are allowed.
            bool apart = s.atlasX + s.width <= o.atlasX || o.atlasX + o.width <= s.atlasX ||
                         s.atlasY + s.height <= o.atlasY || o.atlasY + o.height <= s.atlasY;
            EXPECT_TRUE(apart) << s.name << " overlaps " << o.name;
        }
    }
    // 57 % 4 is 1, so this sprite is green. It measures 21x23, and the pixel read is its last one,
    // at (20, 22).
    const Sprite& s57 = *a->Find("s57");
    EXPECT_EQ(a->SpritePixel(s57, s57.width - 1, s57.height - 1), (Rgba{0, 255, 0, 255}));
}

TEST(AtlasTest, AMissingSpriteIsAMagentaPlaceholderReportedOnce) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs going on at the same time out of each other's
    // directory.
    fs::path dir = fs::temp_directory_path() / ("kelp-atlas-" + std::to_string(::getpid()));
    fs::create_directories(dir / "sprites");
    std::ofstream(dir / "sprites" / "palette.txt") << render_test::kPalette;
    std::ofstream(dir / "sprites" / "a.sprite") << "sprite dot 1x1\nr\n";
    render_test::ErrorCount count;
    Engine engine(dir.string());
    InstallRenderAssets(engine, dir.string());
    SpriteRef dot = engine.assets().Get<Sprite>("dot");
    ASSERT_TRUE(dot);
    EXPECT_FALSE(dot->placeholder);
    // Taken after the good sprite has loaded, so the difference counts only what the two lookups
    // of the missing name log.
    std::size_t before = count.errors();
    SpriteRef missing = engine.assets().Get<Sprite>("nowhere");
    SpriteRef again = engine.assets().Get<Sprite>("nowhere");
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->placeholder);
    // Both lookups give the very same object, so the second is answered without a new error.
    EXPECT_EQ(missing, again);
    EXPECT_EQ(count.errors(), before + 1);
    fs::remove_all(dir);
}

TEST(AtlasTest, TheGameSpritesAllLoadWithoutErrors) {
    render_test::ErrorCount count;
    auto atlas = LoadAtlas(std::string(KELP_CONTENT_DIR) + "/sprites");
    EXPECT_EQ(count.errors(), 0u);
    // Find gives null for a name that is not there, so a sprite dropped from the content fails
    // here by name and is not hidden by a placeholder.
    for (const char* name : {"hero-idle-0", "hero-run-5", "hero-death-3", "tile-grass",
                             "tile-platform", "coin", "checkpoint-flag-0", "bg-sea", "bg-kelp-far",
                             "weapon-1", "slash-1-0", "skill-shot-1", "empty"})
        EXPECT_TRUE(atlas->Find(name)) << name;
}

}  // namespace
}  // namespace kelp
