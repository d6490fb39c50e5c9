/*
 * Turns a frame plan into SDL drawing calls. SetAtlas uploads the picture sprites are cut from;
 * Draw clears the target, walks the plan's world indices and then its screen indices, and sends
 * each item by its kind to a lambda for sprites, rects, lines or text. A Mapping turns item
 * coordinates into logical pixels from the top left, so the same lambdas serve both spaces.
 * Textures, fonts, rendered texts and the last tint live in Impl and carry over between frames. An
 * atlas has to be set before Draw for sprites to appear; the other kinds do without it.
 */
#include "engine/render/canvas.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/render_assets.h"
#include "engine/render/sprite_atlas.h"

namespace kelp {
namespace {

constexpr float kH = View::kHeight;
// At this many entries Text drops the least recently used picture before adding one, so a text
// that keeps changing, such as a counter, cannot pile up textures.
constexpr std::size_t kMaxCachedTexts = 512;

Uint8 Channel(float v) {
    // Rounds to nearest after clamping: 0.5 gives 127.5 and so 128, while 1.7 gives 255. Without
    // the clamp the cast to eight bits would wrap.
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}

// The fractional part in [0, 1), whatever the sign.
float Wrap01(float v) {
    // For -0.25 the floor is -1 and the result 0.75. A tiny negative such as -1e-9 comes out as
    // exactly 1 in float, which the next line turns into 0 to keep the range half open.
    float f = v - std::floor(v);
    return f >= 1 ? 0 : f;
}

// How one item maps to logical pixels (top-left origin).
struct Mapping {
    const View* view = nullptr;  // null: screen space (bottom-left origin logical pixels)
    SDL_FPoint Point(Vec2 p) const {
        if (view) {
            Vec2 q = view->ToPixels(p);
            return {q.x, q.y};
        }
        // Screen items count y up from the bottom while SDL counts down from the top, so a y of 10
        // becomes kH - 10.
        return {p.x, kH - p.y};
    }
    float Length(float units) const { return view ? units * view->pixelsPerUnit : units; }
    // Logical pixels per sprite pixel.
    float SpriteScale(const Sprite& s) const {
        if (!view) return 1;
        // With a view at 32 pixels per unit and a sprite at 16, a sprite pixel is 2 logical pixels
        // wide. A sprite density of zero or less is read as 16, so the division holds.
        return view->pixelsPerUnit / (s.pixelsPerUnit > 0 ? s.pixelsPerUnit : 16);
    }
};

}  // namespace

// Owns the textures and fonts below and frees them in its destructor; the renderer is borrowed.
// Holding the atlas by shared pointer also keeps its address from being reused while SetAtlas
// compares against it.
struct Canvas::Impl {
    SDL_Renderer* renderer;
    std::shared_ptr<const Atlas> atlas;
    SDL_Texture* atlasTexture = nullptr;
    // The atlas with every row reversed: horizontally mirrored, unrotated sprites are plain
    // copies from it (the software renderer's flipping copy is several times slower).
    SDL_Texture* mirroredTexture = nullptr;
    // The modulation last set on the atlas textures. Tint compares against these, so they must
    // match the textures' real state; 255 is what a new SDL texture starts with.
    Uint8 modR = 255, modG = 255, modB = 255, modA = 255;
    bool ttfReady = false;
    // Set when TTF_Init fails, so that later texts give up at once and the error is logged a
    // single time.
    bool ttfFailed = false;

    struct FontKey {
        std::string file;
        int size;
        bool operator<(const FontKey& o) const {
            return std::tie(file, size) < std::tie(o.file, o.size);
        }
    };
    std::map<FontKey, TTF_Font*> fonts;
    // Files that failed to open. FontFor looks here before opening, so a missing font costs one
    // attempt and one log line instead of one per text and frame.
    std::map<std::string, bool> badFonts;
    struct TextEntry {
        SDL_Texture* texture;
        int w, h;
        // Where this entry's key stands in the `lru` list. List iterators survive splicing and
        // changes to other nodes, so it can be stored.
        std::list<std::string>::iterator lru;
    };
    std::unordered_map<std::string, TextEntry> texts;
    std::list<std::string> lru;  // most recent first

    explicit Impl(SDL_Renderer* r) : renderer(r) {}
    ~Impl() {
        if (atlasTexture) SDL_DestroyTexture(atlasTexture);
        if (mirroredTexture) SDL_DestroyTexture(mirroredTexture);
        for (auto& [k, e] : texts) SDL_DestroyTexture(e.texture);
        // Fonts have to be closed before TTF_Quit shuts down the library they belong to.
        for (auto& [k, f] : fonts) TTF_CloseFont(f);
        if (ttfReady) TTF_Quit();
    }

    // Rebuilds both textures from `atlas`, which SetAtlas assigns first. With no atlas, one
    // without height, or a failed creation, atlasTexture stays null and drawSprite skips its
    // items.
    void Upload() {
        if (atlasTexture) SDL_DestroyTexture(atlasTexture);
        if (mirroredTexture) SDL_DestroyTexture(mirroredTexture);
        atlasTexture = mirroredTexture = nullptr;
        if (!atlas || atlas->height() <= 0) return;
        atlasTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                         atlas->width(), atlas->height());
        if (!atlasTexture) {
            log::Error("Renderer: cannot make the atlas texture: {}", SDL_GetError());
            return;
        }
        // The pitch is four times the width: an RGBA32 pixel takes four bytes and the rows follow
        // one another without gaps.
        SDL_UpdateTexture(atlasTexture, nullptr, atlas->pixels().data(), atlas->width() * 4);
        SDL_SetTextureBlendMode(atlasTexture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(atlasTexture, SDL_ScaleModeNearest);
        UploadMirrored();
        // New textures are unmodulated, so the remembered tint goes back to 255 as well; otherwise
        // Tint could find an old value equal and leave the new textures untinted.
        modR = modG = modB = modA = 255;
    }

    // Without it, mirrored sprites fall back to flipping copies of the atlas texture.
    void UploadMirrored() {
        const int w = atlas->width(), h = atlas->height();
        const auto& src = atlas->pixels();
        const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        // Working on whole 32-bit pixels reverses the columns without disturbing the channels
        // inside a pixel: a row 1 2 3 becomes 3 2 1. The copy reads width * height * 4 bytes, so
        // the atlas must hold that many.
        std::vector<Uint32> rows(n);
        std::memcpy(rows.data(), src.data(), n * 4);
        for (std::size_t y = 0; y < static_cast<std::size_t>(h); ++y)
            std::reverse(
                rows.begin() + static_cast<std::ptrdiff_t>(y * static_cast<std::size_t>(w)),
                rows.begin() + static_cast<std::ptrdiff_t>((y + 1) * static_cast<std::size_t>(w)));
        mirroredTexture =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
        if (!mirroredTexture) {
            log::Error("Renderer: cannot make the mirrored atlas texture: {}", SDL_GetError());
            return;
        }
        SDL_UpdateTexture(mirroredTexture, nullptr, rows.data(), w * 4);
        SDL_SetTextureBlendMode(mirroredTexture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(mirroredTexture, SDL_ScaleModeNearest);
    }

    // Modulation stays on a texture until it is changed, so SDL is called just when a rounded
    // channel differs from the last one. Both textures get the same values, which lets drawSprite
    // copy from either. The caller must have checked that atlasTexture exists.
    void Tint(Color c) {
        Uint8 r = Channel(c.r), g = Channel(c.g), b = Channel(c.b), a = Channel(c.a);
        if (r != modR || g != modG || b != modB) {
            SDL_SetTextureColorMod(atlasTexture, r, g, b);
            if (mirroredTexture) SDL_SetTextureColorMod(mirroredTexture, r, g, b);
            modR = r;
            modG = g;
            modB = b;
        }
        if (a != modA) {
            SDL_SetTextureAlphaMod(atlasTexture, a);
            if (mirroredTexture) SDL_SetTextureAlphaMod(mirroredTexture, a);
            modA = a;
        }
    }

    // Finds the open font for the item's file and size, or opens it on first use. SDL_ttf is
    // started here too, so a canvas that draws no text does not start it. Null means the text
    // cannot be drawn, and callers must check for it.
    TTF_Font* FontFor(const DrawItem& item) {
        if (ttfFailed) return nullptr;
        if (!ttfReady) {
            if (TTF_Init() != 0) {
                log::Error("Renderer: no text: {}", TTF_GetError());
                ttfFailed = true;
                return nullptr;
            }
            ttfReady = true;
        }
        std::string file =
            item.font && !item.font->file.empty() ? item.font->file : FontDir() + "/DejaVuSans.ttf";
        // A size of 6.4 rounds to 6 and is raised to kSmallestTextSize; 300 comes down to 200. The
        // clamped size goes into the key, so sizes that end up alike share one font.
        int size = std::clamp(static_cast<int>(std::lround(item.fontSize)), kSmallestTextSize, 200);
        FontKey key{file, size};
        auto it = fonts.find(key);
        if (it != fonts.end()) return it->second;
        if (badFonts.count(file)) return nullptr;
        TTF_Font* f = TTF_OpenFont(file.c_str(), size);
        if (!f) {
            log::Error("Renderer: cannot open the font {}: {}", file, TTF_GetError());
            badFonts[file] = true;
            return nullptr;
        }
        // Hinted to whole pixels so that small sizes stay sharp at the logical resolution.
        TTF_SetFontHinting(f, TTF_HINTING_MONO);
        fonts[key] = f;
        return f;
    }

    // Finds or renders the picture of one line of text; null when the font, the surface or the
    // texture fails, and a failure is not cached. The map keeps elements in place as it grows, so
    // the pointer holds until that entry is evicted.
    const TextEntry* Text(const DrawItem& item) {
        TTF_Font* font = FontFor(item);
        if (!font) return nullptr;
        // The separators keep the parts apart: without them file "a1" at size 12 and file "a" at
        // size 112 would run together alike. Colour is not part of the key, since the white
        // picture is tinted at each draw.
        std::string key = (item.font ? item.font->file : std::string()) + "\x1f" +
                          std::to_string(std::lround(item.fontSize)) + "\x1f" + item.text;
        auto it = texts.find(key);
        if (it != texts.end()) {
            lru.splice(lru.begin(), lru, it->second.lru);
            return &it->second;
        }
        // White, without smoothing: the tint colours it, and edges stay crisp when scaled up.
        SDL_Surface* s =
            TTF_RenderUTF8_Solid(font, item.text.c_str(), SDL_Color{255, 255, 255, 255});
        if (!s) return nullptr;
        SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, s);
        int w = s->w, h = s->h;
        SDL_FreeSurface(s);
        if (!t) return nullptr;
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        if (texts.size() >= kMaxCachedTexts) {
            // The texture is destroyed while the entry still holds its handle, and the key is
            // popped last because the lookup reads it. Evicting before the insertion keeps the new
            // entry out of danger.
            auto old = texts.find(lru.back());
            SDL_DestroyTexture(old->second.texture);
            texts.erase(old);
            lru.pop_back();
        }
        lru.push_front(key);
        auto [pos, ok] = texts.emplace(key, TextEntry{t, w, h, lru.begin()});
        (void)ok;
        return &pos->second;
    }
};

Canvas::Canvas(SDL_Renderer* renderer) : impl_(std::make_unique<Impl>(renderer)) {}
// Defined here, where Impl is complete, because the unique_ptr needs that to delete it.
Canvas::~Canvas() = default;

void Canvas::SetAtlas(std::shared_ptr<const Atlas> atlas) {
    // The same atlas may be passed each frame without another upload. The comparison is by
    // pointer, so pixels changed inside an atlas already set are not picked up.
    if (atlas == impl_->atlas) return;
    impl_->atlas = std::move(atlas);
    impl_->Upload();
}

void Canvas::Draw(const FramePlan& plan) {
    Impl& m = *impl_;
    SDL_Renderer* r = m.renderer;
    stats_ = {};
    // The clear paints an opaque colour whatever the plan's alpha is. Blending is then switched
    // back on, as translucent rects and lines need it.
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, Channel(plan.clearColor.r), Channel(plan.clearColor.g),
                           Channel(plan.clearColor.b), 255);
    SDL_RenderClear(r);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    const int atlasWidth = m.atlas ? m.atlas->width() : 0;

    // Works out the sprite's rectangle from scale and pivot, cuts the source into one to four
    // pieces where the texture offset wraps, and places each piece. Items without a sprite, an
    // atlas texture or a visible size are skipped.
    auto drawSprite = [&](const DrawItem& it, const Mapping& map) {
        if (!it.sprite || !m.atlasTexture) return;
        const Sprite& s = *it.sprite;
        if (s.width <= 0 || s.height <= 0) return;
        float k = map.SpriteScale(s);
        float w = static_cast<float>(s.width) * k * std::fabs(it.scale.x);
        float h = static_cast<float>(s.height) * k * std::fabs(it.scale.y);
        if (w < 0.01f || h < 0.01f) return;
        bool flipX = it.scale.x < 0, flipY = it.scale.y < 0;
        SDL_FPoint p = map.Point(it.position);
        // Pivot from the bottom left in the picture; mirrored pictures turn about it.
        float px = (flipX ? 1 - s.pivotX : s.pivotX) * w;
        // The pivot counts up from the bottom while `top` counts down, hence 1 - pivotY: at a
        // height of 16 and a pivotY of 0.25 the top edge lies 12 pixels above the position.
        float pyTop = (flipY ? s.pivotY : 1 - s.pivotY) * h;
        float left = p.x - px, top = p.y - pyTop;
        m.Tint(it.color);
        SDL_RendererFlip flip = static_cast<SDL_RendererFlip>((flipX ? SDL_FLIP_HORIZONTAL : 0) |
                                                              (flipY ? SDL_FLIP_VERTICAL : 0));
        // Which source columns / rows come first once the offset wraps the picture.
        int su = static_cast<int>(
                     std::lround(Wrap01(it.textureOffset.x) * static_cast<float>(s.width))) %
                 s.width;
        // The remainder matters because rounding can reach the full size: 0.99 of 16 rows is
        // 15.84, rounds to 16 and becomes 0, which avoids a piece without rows.
        int sv = static_cast<int>(
                     std::lround(Wrap01(it.textureOffset.y) * static_cast<float>(s.height))) %
                 s.height;
        struct Span {
            int src, len;  // source pixels
            int dst;       // where it starts in the unmirrored picture, in source pixels
        };
        Span xs[2], ys[2];
        int nx = 0, ny = 0;
        // With a width of 16 and `su` 4, the first piece takes source columns 4 to 15 and starts
        // at 0; the second takes 0 to 3 and starts at 12. An offset of 0 leaves a single piece.
        xs[nx++] = {su, s.width - su, 0};
        if (su > 0) xs[nx++] = {0, su, s.width - su};
        // Rows: positive offsets move the picture down (sampling from below).
        if (sv > 0) ys[ny++] = {s.height - sv, sv, 0};
        // With a height of 16 and `sv` 4, source rows 12 to 15 go on top and rows 0 to 11 follow
        // from row 4 down.
        ys[ny++] = {0, s.height - sv, sv};
        float kx = w / static_cast<float>(s.width), ky = h / static_cast<float>(s.height);
        for (int a = 0; a < nx; ++a)
            for (int b = 0; b < ny; ++b) {
                SDL_Rect src{s.atlasX + xs[a].src, s.atlasY + ys[b].src, xs[a].len, ys[b].len};
                // Piece position inside the picture, mirrored when the picture is.
                float dx0 = static_cast<float>(xs[a].dst),
                      dx1 = dx0 + static_cast<float>(xs[a].len);
                float dy0 = static_cast<float>(ys[b].dst),
                      dy1 = dy0 + static_cast<float>(ys[b].len);
                if (flipX) {
                    // Swapping the ends first keeps dx0 the smaller one after the reflection: in a
                    // width of 16 the span 0 to 12 becomes 4 to 16.
                    std::swap(dx0, dx1);
                    dx0 = static_cast<float>(s.width) - dx0;
                    dx1 = static_cast<float>(s.width) - dx1;
                }
                if (flipY) {
                    std::swap(dy0, dy1);
                    dy0 = static_cast<float>(s.height) - dy0;
                    dy1 = static_cast<float>(s.height) - dy1;
                }
                if (it.rotation == 0) {
                    // Whole logical pixels: shared edges of neighbouring tiles round alike.
                    float x0 = std::round(left + dx0 * kx), x1 = std::round(left + dx1 * kx);
                    float y0 = std::round(top + dy0 * ky), y1 = std::round(top + dy1 * ky);
                    // A piece that rounds to nothing is left out and not counted as a copy.
                    if (x1 <= x0 || y1 <= y0) continue;
                    SDL_Rect dst{static_cast<int>(x0), static_cast<int>(y0),
                                 static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
                    if (flip == SDL_FLIP_NONE) {
                        SDL_RenderCopy(r, m.atlasTexture, &src, &dst);
                    } else if (flip == SDL_FLIP_HORIZONTAL && m.mirroredTexture) {
                        // The same columns, reversed, from the mirrored atlas.
                        SDL_Rect msrc{atlasWidth - src.x - src.w, src.y, src.w, src.h};
                        // In an atlas 256 wide, columns 16 to 23 lie reversed at 232 to 239, and
                        // 256 - 16 - 8 gives that start.
                        SDL_RenderCopy(r, m.mirroredTexture, &msrc, &dst);
                    } else {
                        SDL_RenderCopyEx(r, m.atlasTexture, &src, &dst, 0, nullptr, flip);
                    }
                } else {
                    SDL_FRect dst{left + dx0 * kx, top + dy0 * ky, (dx1 - dx0) * kx,
                                  (dy1 - dy0) * ky};
                    // SDL takes the centre relative to the piece's own corner. Subtracting the
                    // piece's offset makes the pieces turn about one common point, the sprite's
                    // pivot, so they stay joined.
                    SDL_FPoint centre{px - dx0 * kx, pyTop - dy0 * ky};
                    // Our angles turn counter-clockwise with y up; SDL's clockwise with y down.
                    SDL_RenderCopyExF(r, m.atlasTexture, &src, &dst,
                                      -static_cast<double>(it.rotation), &centre, flip);
                }
                ++stats_.copies;
            }
    };

    auto setColor = [&](Color c) {
        SDL_SetRenderDrawColor(r, Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a));
    };

    auto drawRect = [&](const DrawItem& it, const Mapping& map) {
        // The mapping can turn y over and a size may be negative, so min and max sort the edges
        // afterwards. Rounding edges instead of sizes lets rects with a shared edge meet without a
        // gap.
        SDL_FPoint a = map.Point(it.position), b = map.Point(it.position + it.size);
        float x0 = std::round(std::min(a.x, b.x)), x1 = std::round(std::max(a.x, b.x));
        float y0 = std::round(std::min(a.y, b.y)), y1 = std::round(std::max(a.y, b.y));
        if (x1 <= x0 || y1 <= y0) return;
        setColor(it.color);
        SDL_FRect rect{x0, y0, x1 - x0, y1 - y0};
        if (it.filled)
            SDL_RenderFillRectF(r, &rect);
        else
            SDL_RenderDrawRectF(r, &rect);
        ++stats_.shapes;
    };

    auto drawLine = [&](const DrawItem& it, const Mapping& map) {
        if (it.points.size() < 2) return;
        // A line is at least one logical pixel thick, however small its width comes out.
        float half = std::max(1.0f, map.Length(it.width)) / 2;
        SDL_Color col{Channel(it.color.r), Channel(it.color.g), Channel(it.color.b),
                      Channel(it.color.a)};
        std::vector<SDL_Vertex> v;
        v.reserve(it.points.size() * 6);
        // Two triangles, a b c and a c d. Without an index list SDL_RenderGeometry takes the
        // vertices three at a time in this order.
        auto quad = [&](SDL_FPoint a, SDL_FPoint b, SDL_FPoint c, SDL_FPoint d) {
            for (SDL_FPoint p : {a, b, c, a, c, d})
                v.push_back(SDL_Vertex{p, col, SDL_FPoint{0, 0}});
        };
        for (std::size_t i = 0; i + 1 < it.points.size(); ++i) {
            SDL_FPoint a = map.Point(it.points[i]), b = map.Point(it.points[i + 1]);
            float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
            // Repeated points have no direction, and the division below would fail on a length of
            // zero.
            if (len < 1e-4f) continue;
            // Stretch each segment by half the width so that joints have no notch.
            float ux = dx / len * half, uy = dy / len * half;
            float nx = -uy, ny = ux;
            // The line's own two ends are not stretched, so it starts and stops where its points
            // say.
            SDL_FPoint a2{a.x - (i == 0 ? 0 : ux), a.y - (i == 0 ? 0 : uy)};
            SDL_FPoint b2{b.x + (i + 2 == it.points.size() ? 0 : ux),
                          b.y + (i + 2 == it.points.size() ? 0 : uy)};
            quad({a2.x + nx, a2.y + ny}, {b2.x + nx, b2.y + ny}, {b2.x - nx, b2.y - ny},
                 {a2.x - nx, a2.y - ny});
        }
        if (!v.empty())
            SDL_RenderGeometry(r, nullptr, v.data(), static_cast<int>(v.size()), nullptr, 0);
        ++stats_.shapes;
    };

    // The caret and the composition's underline of a text being edited, measured in its font.
    auto drawEditing = [&](const DrawItem& it, float x, float y, int h) {
        TTF_Font* font = m.FontFor(it);
        if (!font) return;
        // Width of the text's first `bytes` bytes. The count is clamped, so an offset past the end
        // gives the width of the whole text.
        auto widthOf = [&](int bytes) {
            int w = 0;
            std::string prefix = it.text.substr(
                0,
                static_cast<std::size_t>(std::clamp(bytes, 0, static_cast<int>(it.text.size()))));
            if (!prefix.empty()) TTF_SizeUTF8(font, prefix.c_str(), &w, nullptr);
            return static_cast<float>(w);
        };
        if (h <= 0) h = TTF_FontHeight(font);
        if (it.markFrom >= 0 && it.markTo > it.markFrom) {
            setColor(it.color);
            SDL_FRect line{std::round(x + widthOf(it.markFrom)), std::round(y + h - 2),
                           widthOf(it.markTo) - widthOf(it.markFrom), 1};
            SDL_RenderFillRectF(r, &line);
            ++stats_.shapes;
        }
        if (it.caretAt >= 0) {
            setColor(it.caretColor);
            SDL_FRect caret{std::round(x + widthOf(it.caretAt)), std::round(y + 1), 1,
                            static_cast<float>(std::max(1, h - 2))};
            SDL_RenderFillRectF(r, &caret);
            ++stats_.shapes;
        }
    };

    // A std::function, because the lambda has to call itself for the lines of a broken text. Those
    // lines hold no break, so it goes one level deep.
    std::function<void(const DrawItem&, const Mapping&)> drawText = [&](const DrawItem& it,
                                                                        const Mapping& map) {
        // Lines of a text with line breaks stack about its anchor, a line height apart.
        if (it.caretAt < 0 && it.text.find('\n') != std::string::npos) {
            std::vector<std::string> lines;
            for (std::size_t start = 0;;) {
                std::size_t end = it.text.find('\n', start);
                lines.push_back(it.text.substr(start, end - start));
                if (end == std::string::npos) break;
                start = end + 1;
            }
            const float lineHeight = std::round(it.fontSize * 1.25f);
            const float n = static_cast<float>(lines.size());
            for (std::size_t i = 0; i < lines.size(); ++i) {
                DrawItem line = it;
                line.text = lines[i];
                // At font size 12 the line height is 15, so three lines get offsets 15, 0 and -15:
                // the first is highest, as y points up here.
                line.position.y += ((n - 1) / 2 - static_cast<float>(i)) * lineHeight;
                drawText(line, map);
            }
            return;
        }
        SDL_FPoint p = map.Point(it.position);
        // A field's text: what passes its width is cut off, and the caret kept in view.
        const bool clip = it.clipWidth > 0 && it.align == TextAlign::Left && !map.view;
        // Takes the clip off on whichever path leaves the lambda; a clip left on would cut the
        // items drawn next.
        struct Unclip {
            SDL_Renderer* r;
            bool on;
            ~Unclip() {
                if (on) SDL_RenderSetClipRect(r, nullptr);
            }
        } unclip{r, clip};
        if (clip) {
            TTF_Font* font = m.FontFor(it);
            int h = font ? TTF_FontHeight(font) : static_cast<int>(it.fontSize);
            // The box is set before p.x is shifted below, so the text slides while the clip stays
            // on the field.
            SDL_Rect box{static_cast<int>(std::lround(p.x)),
                         static_cast<int>(std::lround(p.y - static_cast<float>(h) / 2)) - 1,
                         static_cast<int>(std::lround(it.clipWidth)) + 1, h + 2};
            SDL_RenderSetClipRect(r, &box);
            int caretX = 0;
            if (font && it.caretAt > 0) {
                std::string before = it.text.substr(
                    0, std::min(it.text.size(), static_cast<std::size_t>(it.caretAt)));
                TTF_SizeUTF8(font, before.c_str(), &caretX, nullptr);
            }
            // With a clipWidth of 100 and the caret at 130, the text moves left by 31, which puts
            // the caret at 99, inside the field.
            if (static_cast<float>(caretX) > it.clipWidth - 1)
                p.x -= static_cast<float>(caretX) - (it.clipWidth - 1);
        }
        if (it.text.empty() || it.color.a <= 0) {
            // An empty field still shows where typing goes.
            if (it.caretAt >= 0) {
                TTF_Font* font = m.FontFor(it);
                int h = font ? TTF_FontHeight(font) : 0;
                drawEditing(it, p.x, p.y - static_cast<float>(h) / 2, h);
            }
            return;
        }
        const Impl::TextEntry* t = m.Text(it);
        if (!t) return;
        float x = it.align == TextAlign::Left     ? p.x
                  : it.align == TextAlign::Center ? p.x - static_cast<float>(t->w) / 2
                                                  : p.x - static_cast<float>(t->w);
        // The anchor is the middle of the line's height.
        float y = p.y - static_cast<float>(t->h) / 2;
        // The picture is copied at its own size in both spaces, so a view moves a text but does
        // not scale it.
        SDL_Rect dst{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), t->w,
                     t->h};
        // Set at each draw, because items with different colours can share one cached texture.
        SDL_SetTextureColorMod(t->texture, Channel(it.color.r), Channel(it.color.g),
                               Channel(it.color.b));
        SDL_SetTextureAlphaMod(t->texture, Channel(it.color.a));
        SDL_RenderCopy(r, t->texture, nullptr, &dst);
        ++stats_.copies;
        // Comes after the copy so that caret and underline lie on top, and while a field's clip is
        // still in force.
        if (it.caretAt >= 0 || it.markFrom >= 0)
            drawEditing(it, static_cast<float>(dst.x), static_cast<float>(dst.y), t->h);
    };

    auto draw = [&](const DrawItem& it, const Mapping& map) {
        switch (it.kind) {
            case DrawItem::Kind::Sprite:
                drawSprite(it, map);
                break;
            case DrawItem::Kind::Rect:
                drawRect(it, map);
                break;
            case DrawItem::Kind::Line:
                drawLine(it, map);
                break;
            case DrawItem::Kind::Text:
                drawText(it, map);
                break;
        }
    };

    // The world goes first so that screen items cover it. Without a view nothing maps world points
    // to pixels, and they are skipped.
    if (plan.view) {
        Mapping world{&*plan.view};
        for (uint32_t i : plan.world) draw(plan.items[i], world);
    }
    Mapping screen{};
    for (uint32_t i : plan.screen) draw(plan.items[i], screen);
}

}  // namespace kelp
