// Pictures drawn with the software renderer, checked pixel by pixel: a tiny scene through the
// camera, mirroring, tints, wrapping texture offsets, screen boxes, the overlay, text, the
// placeholder, and the PNG file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/offscreen.h"
#include "engine/render/render_assets.h"
#include "engine/render/render_system.h"
#include "engine/render/render_types.h"
#include "engine/render/sprite_renderer.h"
#include "tests/engine/render/render_test_support.h"

namespace kelp {
namespace {

// Draws small scenes with the offscreen renderer and compares exact pixels of the 480x270 picture.
// World tests place sprites in an engine, and Draw collects them into a plan and renders it;
// screen tests hand DrawScreen their own items and need no scene. Row and Pixel read the last
// rendered picture, so a change shows up only after another draw. Pixel rows count from the top,
// while screen item positions count from the bottom.
constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255};

class PictureTest : public ::testing::Test {
  protected:
    // The atlas and registry are filled before the engine and its render system are built from
    // them. A fatal failure here, such as no renderer, makes gtest skip the test body.
    void SetUp() override {
        std::string error;
        out = OffscreenRenderer::Create(error);
        ASSERT_TRUE(out) << error;
        atlas = render_test::AtlasOf(
            "sprite red 4x4\nrrrr\nrrrr\nrrrr\nrrrr\n\n"
            "sprite bar 4x1\nrgbw\n\n"
            "sprite column 1x4\nr\ng\nb\nw\n\n"
            "sprite white 2x2\nww\nww\n\n"
            "sprite feet 2x3 pivot 1,0\nbb\nbb\nrr\n");
        RegisterRenderTypes(registry);
        engine = std::make_unique<Engine>("", registry);
        GameObject* cam = engine->CreateObject("Main Camera");
        cam->tag = "MainCamera";
        camera = cam->AddComponent<Camera>();
        // The size is half the view's height, so 16.875 units cover 270 rows: 270 / 16.875 = 16.
        // The width of 480 pixels is then 30 units.
        camera->orthographicSize = 8.4375f;  // 16 pixels per unit: one sprite pixel each
        camera->backgroundColor = {0, 0, 0, 1};
        render = engine->AddSystem(std::make_unique<RenderSystem>(atlas));
    }
    // Returns the renderer so that a test can set its colour or texture offset before drawing. The
    // name must be one of the atlas sprites from SetUp.
    SpriteRenderer* Place(const std::string& sprite, Vec2 at, Vec2 scale = {1, 1}) {
        GameObject* o = engine->CreateObject(sprite);
        o->transform().localPosition = Vec3{at.x, at.y, 0};
        o->transform().localScale = Vec3{scale.x, scale.y, 1};
        auto* r = o->AddComponent<SpriteRenderer>();
        r->sprite = atlas->Find(sprite);
        return r;
    }
    void Draw() {
        render->Collect(*engine, plan);
        out->Render(plan, atlas);
    }
    // A plan of hand-made screen items over a black screen.
    void DrawScreen(std::vector<DrawItem> items) {
        FramePlan p;
        p.items = std::move(items);
        // Marked as screen items, they are placed in logical pixels from the bottom left and not
        // through a camera.
        for (auto& i : p.items) i.screenSpace = true;
        // Nothing is collected from an engine here, so the hand-filled plan goes through Arrange
        // directly before it is rendered.
        RenderSystem::Arrange(p, std::nullopt);
        out->Render(p, atlas);
    }
    // Turns n pixels, from x0 rightwards, into palette letters. A colour must match exactly, alpha
    // included; a blended or smoothed pixel becomes '?' and fails the comparison.
    std::string Row(int y, int x0, int n) {
        std::string s;
        for (int x = x0; x < x0 + n; ++x) {
            Rgba c = out->Pixel(x, y);
            s += c == kRed                 ? 'r'
                 : c == kGreen             ? 'g'
                 : c == kBlue              ? 'b'
                 : c == kWhite             ? 'w'
                 : c == Rgba{0, 0, 0, 255} ? '.'
                                           : '?';
        }
        return s;
    }

    std::unique_ptr<OffscreenRenderer> out;
    std::shared_ptr<Atlas> atlas;
    // Declared before the engine that is built from it, so it is destroyed after the engine.
    Registry registry;
    std::unique_ptr<Engine> engine;
    // This and render point to objects of the current engine. A test that replaces the engine must
    // set both again, or they dangle.
    Camera* camera = nullptr;
    RenderSystem* render = nullptr;
    FramePlan plan;
};

TEST_F(PictureTest, ASceneThroughTheCameraLandsOnItsPixels) {
    Place("red", {0, 0});    // centred on the view's middle: pixels 238..241, rows 133..136
    Place("feet", {2, -1});  // pivot at its bottom middle, one unit right and down
    Draw();
    EXPECT_EQ(Row(133, 236, 8), "..rrrr..");
    EXPECT_EQ(Row(136, 236, 8), "..rrrr..");
    // Row 137 is the first one below the 4-pixel sprite, which ends at row 136.
    EXPECT_EQ(Row(137, 238, 4), "....");
    // feet: x 271..272, its bottom row just above y = 135 + 16
    EXPECT_EQ(Row(150, 270, 4), ".rr.");
    // The sprite is 3 rows high and stands on its pivot at y = 151, so its rows are 148 to 150:
    // blue at the top, red at the bottom.
    EXPECT_EQ(Row(148, 270, 4), ".bb.");
    EXPECT_EQ(Row(151, 270, 4), "....");
    // The camera moves: so does everything.
    camera->transform().localPosition = Vec3{1, 0, -10};
    Draw();
    // One unit to the right for the camera is 16 pixels to the left for the sprite: columns
    // 238..241 become 222..225.
    EXPECT_EQ(Row(133, 220, 8), "..rrrr..");
    camera->backgroundColor = {0, 0, 1, 1};
    Draw();
    EXPECT_EQ(Row(137, 222, 4), "bbbb") << "the camera's background colour";
}

TEST_F(PictureTest, ANegativeScaleMirrorsAndScaleEnlarges) {
    Place("bar", {-2, 0});
    // Two units right is x = 240 + 32 = 272, so the bar covers columns 270..273, mirrored about
    // its middle.
    Place("bar", {2, 0}, {-1, 1});
    Place("column", {0, 3}, {2, -1});
    Draw();
    EXPECT_EQ(Row(135, 206, 4), "rgbw");
    EXPECT_EQ(Row(135, 270, 4), "wbgr");
    // column: 2 wide, upside down: w on top
    std::string col;
    // Three units up is y = 135 - 48 = 87, the middle of the 4 rows 85..88. One pixel of each row
    // is joined from top to bottom.
    for (int y = 87 - 2; y < 87 + 2; ++y) col += Row(y, 239, 1);
    EXPECT_EQ(col, "wbgr");
    // Row 86 is the second from the top, blue in the flipped column. Both pixels being blue shows
    // the doubled width.
    EXPECT_EQ(Row(86, 239, 2), "bb");
}

TEST_F(PictureTest, TextureOffsetsWrapThePictureInsideItsRectangle) {
    struct Case {
        Vec2 offset;
        const char* row;
    } cases[] = {{{0, 0}, "rgbw"},      {{0.25f, 0}, "gbwr"}, {{1.25f, 0}, "gbwr"},
                 {{-0.75f, 0}, "gbwr"}, {{0.5f, 0}, "bwrg"},  {{-0.25f, 0}, "wrgb"},
                 {{0.999f, 0}, "rgbw"}, {{0, 0.5f}, "rgbw"}};
    // An offset is a fraction of the picture: 0.25 of 4 pixels starts one pixel further right,
    // giving "gbwr". Whole turns drop out, so 1.25 and -0.75 look the same as 0.25. 0.999 is 3.996
    // pixels, which rounds to a full turn and gives "rgbw" again.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset.x));
        // A new engine gets rid of the previous case's bar, which would otherwise be drawn at the
        // same place. The camera and render system belong to the engine and have to be made again
        // with it.
        engine = std::make_unique<Engine>("", registry);
        GameObject* cam = engine->CreateObject("Main Camera");
        cam->tag = "MainCamera";
        camera = cam->AddComponent<Camera>();
        camera->orthographicSize = 8.4375f;
        camera->backgroundColor = {0, 0, 0, 1};
        render = engine->AddSystem(std::make_unique<RenderSystem>(atlas));
        Place("bar", {0, 0})->textureOffset = c.offset;
        Draw();
        EXPECT_EQ(Row(135, 238, 4), c.row);
        EXPECT_EQ(Row(135, 236, 2), "..") << "nothing spills out";
        EXPECT_EQ(Row(135, 242, 2), "..");
    }
    // Vertically: a positive offset moves the picture down, wrapping the bottom to the top.
    engine = std::make_unique<Engine>("", registry);
    GameObject* cam = engine->CreateObject("Main Camera");
    cam->tag = "MainCamera";
    camera = cam->AddComponent<Camera>();
    camera->orthographicSize = 8.4375f;
    camera->backgroundColor = {0, 0, 0, 1};
    render = engine->AddSystem(std::make_unique<RenderSystem>(atlas));
    // A quarter of 4 rows is one row: the white bottom pixel wraps to the top and the others move
    // down by one.
    Place("column", {0, 0})->textureOffset = {0, 0.25f};
    Draw();
    std::string col;
    for (int y = 133; y < 137; ++y) col += Row(y, 240, 1);
    EXPECT_EQ(col, "wrgb");
}

TEST_F(PictureTest, TintsMultiplyAndAlphaBlends) {
    Place("white", {0, 0})->color = {1, 0, 0, 1};
    Place("white", {3, 0})->color = {1, 1, 1, 0.5f};
    Draw();
    EXPECT_EQ(out->Pixel(240, 135), kRed);
    // White at half alpha over black gives 255 * 0.5 = 127.5. The tolerance of 2 allows for the
    // renderer's rounding.
    Rgba half = out->Pixel(288, 135);
    EXPECT_NEAR(half[0], 128, 2);
    EXPECT_NEAR(half[2], 128, 2);
}

TEST_F(PictureTest, ScreenBoxesCountFromTheBottomLeftAndTheOverlayCoversAll) {
    DrawItem box;
    box.kind = DrawItem::Kind::Rect;
    box.position = {0, 0};
    box.size = {10, 5};
    box.color = {0, 1, 0, 1};
    // Copied from the filled box, the outline keeps its 10x5 size.
    DrawItem outline = box;
    outline.filled = false;
    outline.position = {100, 100};
    outline.color = {0, 0, 1, 1};
    DrawScreen({box, outline});
    // The box stands on the bottom edge, so its 5 rows are 265 to 269 and its 10 columns 0 to 9.
    EXPECT_EQ(Row(269, 0, 11), "gggggggggg.");
    EXPECT_EQ(Row(265, 0, 2), "gg");
    EXPECT_EQ(Row(264, 0, 2), "..");
    EXPECT_EQ(Row(169, 100, 3), "bbb") << "the outline's lower edge";
    // From 100 up to 105 above the bottom is rows 165 to 169. Row 167 is in the middle, where an
    // outline has its left edge and then nothing.
    EXPECT_EQ(Row(167, 100, 3), "b..");

    DrawItem white = box;
    white.size = {480, 270};
    white.color = {1, 1, 1, 1};
    // The fade has the size of the whole screen and comes after the white item in the list, so it
    // must darken the corners as much as the middle.
    DrawItem fade = white;
    fade.color = {0, 0, 0, 0.5f};
    DrawScreen({white, fade});
    for (auto [x, y] : {std::pair{0, 0}, {479, 269}, {240, 135}})
        EXPECT_NEAR(out->Pixel(x, y)[0], 127, 2);
}

TEST_F(PictureTest, TextIsDrawnCrispAroundItsAnchor) {
    DrawItem t;
    t.kind = DrawItem::Kind::Text;
    t.text = "Kelp 123";
    t.fontSize = 16;
    t.color = {1, 1, 1, 1};
    t.align = TextAlign::Center;
    t.position = {240, 135};
    DrawScreen({t});
    // The bounds start at the opposite ends, so the first lit pixel sets all four.
    int lit = 0, grey = 0, minX = 480, maxX = 0, minY = 270, maxY = 0;
    for (int y = 0; y < 270; ++y)
        for (int x = 0; x < 480; ++x) {
            Rgba c = out->Pixel(x, y);
            if (c == kWhite) {
                ++lit;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            } else if (c != Rgba{0, 0, 0, 255}) {
                ++grey;
            }
        }
    // Must hold for the centring checks to mean anything: with no lit pixel the untouched bounds
    // would average to exactly 240 and 135.
    EXPECT_GT(lit, 50);
    EXPECT_EQ(grey, 0) << "no smoothed edges: every pixel is text or background";
    EXPECT_NEAR((minX + maxX) / 2.0, 240, 4) << "centred on the anchor";
    EXPECT_NEAR((minY + maxY) / 2.0, 135, 5);
}

// A text being edited: its caret after the given bytes, measured in the font, and an empty one
// still showing where typing goes; a composition underlined.
TEST_F(PictureTest, AnEditedTextShowsItsCaretWhereTheTextEndsOrBegins) {
    // Draws the text with a green caret and returns the caret's column, or -1 if there is none.
    // The picture stays in the renderer afterwards, which fullRows relies on.
    auto caretColumn = [&](const std::string& text, int caretAt, int markTo = -1) {
        DrawItem t;
        t.kind = DrawItem::Kind::Text;
        t.text = text;
        t.fontSize = 16;
        t.color = {1, 1, 1, 1};
        t.position = {100, 135};
        t.caretAt = caretAt;
        t.caretColor = {0, 1, 0, 1};
        t.markFrom = markTo >= 0 ? 0 : -1;
        t.markTo = markTo;
        DrawScreen({t});
        // A set folds the caret's many rows into one entry, so a size of 1 means the caret is a
        // single pixel wide.
        std::set<int> columns;
        for (int y = 0; y < 270; ++y)
            for (int x = 0; x < 480; ++x)
                if (out->Pixel(x, y) == kGreen) columns.insert(x);
        EXPECT_EQ(columns.size(), 1u) << text << " " << caretAt;
        return columns.empty() ? -1 : *columns.begin();
    };
    int empty = caretColumn("", 0);
    EXPECT_NEAR(empty, 100, 1);
    int one = caretColumn("\u00e4b", 2), two = caretColumn("\u00e4b", 3);
    EXPECT_GT(one, empty + 3) << "after \u00e4";
    EXPECT_GT(two, one + 3) << "after b";
    EXPECT_EQ(caretColumn("\u00e4b", 0), empty);

    // Counts the rows whose first six pixels from the text's start are all white. A glyph could
    // fill such a row too, so the test compares the counts with and without a composition.
    auto fullRows = [&] {
        int n = 0;
        for (int y = 100; y < 170; ++y) n += Row(y, 100, 6) == "wwwwww";
        return n;
    };
    caretColumn("\u00e4b", 3);
    int plain = fullRows();
    caretColumn("\u00e4b", 3, 3);
    EXPECT_EQ(fullRows(), plain + 1) << "one line under the composition";
}

// Key names and labels hold any printable character ("Keypad :", ";", "\\", "Jump:"): each
// draws with all its parts in both UI fonts at every size, small ones included.
TEST_F(PictureTest, EveryPrintableCharacterDrawsWithAllItsParts) {
    // Characters whose number of separate pieces is checked. Those not listed here just have to be
    // drawn at all.
    const std::map<char, int> parts = {{':', 2}, {';', 2}, {'=', 2}, {'"', 2},
                                       {'!', 2}, {'?', 2}, {'i', 2}, {'j', 2}};
    const FontRef bold =
        std::make_shared<Font>(Font{"DejaVuSans-Bold", FontDir() + "/DejaVuSans-Bold.ttf"});
    // 16 columns of 30 fill the width of 480. The 94 characters need 6 rows, and 6 * 44 = 264 fits
    // into 270.
    constexpr int kCellW = 30, kCellH = 44, kColumns = 16;
    // The empty reference stands for the default font, which the trace calls DejaVuSans.
    for (const FontRef& font : {FontRef(), bold}) {
        for (float size : {4.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 14.0f, 16.0f, 22.0f}) {
            SCOPED_TRACE((font ? font->name : "DejaVuSans") + " at " + std::to_string(size));
            std::vector<DrawItem> items;
            // 33 to 126 are the printable ASCII characters without the space, which would light no
            // pixel.
            for (char c = 33; c < 127; ++c) {
                int cell = c - 33;
                DrawItem t;
                t.kind = DrawItem::Kind::Text;
                t.text = std::string(1, c);
                t.font = font;
                t.fontSize = size;
                t.color = {1, 1, 1, 1};
                t.align = TextAlign::Center;
                // The middle of the character's cell. For ':' (58) the cell is 25, which is column
                // 9 of row 1: x = 270 + 15 = 285, and 66 from the top becomes 270 - 66 = 204 from
                // the bottom.
                t.position = {static_cast<float>(cell % kColumns * kCellW + kCellW / 2),
                              static_cast<float>(270 - (cell / kColumns * kCellH + kCellH / 2))};
                items.push_back(t);
            }
            DrawScreen(items);
            for (char c = 33; c < 127; ++c) {
                int cell = c - 33, x0 = cell % kColumns * kCellW, y0 = cell / kColumns * kCellH;
                // Lit pixels of the cell and how many separate pieces they make (8-connected).
                std::vector<int> seen(kCellW * kCellH, 0);
                auto lit = [&](int x, int y) { return out->Pixel(x0 + x, y0 + y) == kWhite; };
                int pieces = 0, pixels = 0;
                for (int y = 0; y < kCellH; ++y)
                    for (int x = 0; x < kCellW; ++x) {
                        // A lit pixel not seen before starts a new piece. The loop below then
                        // marks everything connected to it, so later pixels of that piece are
                        // skipped.
                        if (!lit(x, y) || seen[y * kCellW + x]) continue;
                        ++pieces;
                        std::vector<std::pair<int, int>> todo{{x, y}};
                        // Marked when pushed, not when popped, so no pixel enters the list twice
                        // or is counted twice.
                        seen[y * kCellW + x] = 1;
                        while (!todo.empty()) {
                            auto [px, py] = todo.back();
                            todo.pop_back();
                            ++pixels;
                            for (int dy = -1; dy <= 1; ++dy)
                                for (int dx = -1; dx <= 1; ++dx) {
                                    int nx = px + dx, ny = py + dy;
                                    // The bounds come first, since seen has no entry outside the
                                    // cell. They also keep a neighbouring character out of the
                                    // count.
                                    if (nx < 0 || ny < 0 || nx >= kCellW || ny >= kCellH ||
                                        seen[ny * kCellW + nx] || !lit(nx, ny))
                                        continue;
                                    seen[ny * kCellW + nx] = 1;
                                    todo.push_back({nx, ny});
                                }
                        }
                    }
                EXPECT_GT(pixels, 0) << "'" << c << "' is not drawn";
                if (auto it = parts.find(c); it != parts.end()) {
                    EXPECT_EQ(pieces, it->second) << "'" << c << "' lost a part";
                }
            }
        }
    }
}

TEST_F(PictureTest, AMissingSpriteIsAMagentaBox) {
    DrawItem s;
    s.kind = DrawItem::Kind::Sprite;
    s.sprite = atlas->Placeholder("nowhere");
    s.position = {240, 135};
    DrawScreen({s});
    EXPECT_EQ(out->Pixel(236, 135), (Rgba{255, 0, 255, 255}));
    // Row 127 is 8 rows above the middle, on the box's edge, while the pixel 4 to the left of the
    // middle shows its fill.
    EXPECT_EQ(out->Pixel(240, 127), (Rgba{120, 0, 120, 255})) << "its dark border";
    EXPECT_EQ(out->Pixel(230, 135), (Rgba{0, 0, 0, 255}));
}

TEST_F(PictureTest, SavesAPngFile) {
    Place("red", {0, 0});
    Draw();
    // The process id in the name keeps test runs at the same time from writing the same file.
    std::string path = (std::filesystem::temp_directory_path() /
                        ("kelp-shot-" + std::to_string(::getpid()) + ".png"))
                           .string();
    std::string error;
    ASSERT_TRUE(out->SavePng(path, error)) << error;
    std::ifstream in(path, std::ios::binary);
    char sig[8] = {};
    in.read(sig, 8);
    // A PNG file starts with a byte that is not text, followed by the letters PNG, so the
    // comparison skips the first one.
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
    std::filesystem::remove(path);
    // The directory does not exist, so saving has to fail, and the message has to name the path.
    EXPECT_FALSE(out->SavePng("/nonexistent-dir/x.png", error));
    EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);
}

}  // namespace
}  // namespace kelp
