/*
 * Turns text drawings into one RGBA picture and a table of sprites by name. The palette is read
 * first, because each drawn character is looked up in it while a sprite is parsed. Parsed sprites
 * wait in pending_ until Pack gives them places, paints them and makes them visible to Find. A
 * mistake in the text costs only its own line or sprite block; the messages are gathered and
 * logged by LoadAtlas.
 */
#include "engine/render/sprite_atlas.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <sstream>

#include "engine/core/log.h"
#include "engine/core/text_file.h"

namespace kelp {
namespace {

// Pack does not check widths again when it starts a shelf, so this must not exceed kWidth. It also
// keeps width * height within an int: at most 1024 * 1024 = 1048576.
constexpr int kMaxSide = 1024;
constexpr int kPadding = 1;  // transparent gap so that neighbours never bleed in when scaled
constexpr int kPlaceholderSide = 16;

// Trailing blanks and carriage returns are dropped, so they never count towards a row's width, and
// a line of blanks alone becomes empty and ends a sprite's rows. Empty lines are kept so that
// index i stays line i + 1 in messages.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// The whole text must be the number: "16" passes, "16a" and an empty text fail.
bool ParseInt(std::string_view s, int& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// std::stof throws when there is no number or it is out of range, which counts as a failure here.
// It also stops quietly at the first odd character, hence the length check: "1.5x" uses 3 of 4
// characters and fails.
bool ParseFloat(std::string_view s, float& out) {
    try {
        std::size_t used = 0;
        out = std::stof(std::string(s), &used);
        return used == s.size();
    } catch (...) {
        return false;
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Each step reads the two digits after i into channel i / 2, and alpha stays 255 when only six
// digits are given. "#FF8000" gives 255, 128, 0, 255.
std::optional<Rgba> ParseHexColor(const std::string& s) {
    if (s.size() != 7 && s.size() != 9) return std::nullopt;
    if (s[0] != '#') return std::nullopt;
    Rgba c{0, 0, 0, 255};
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        int hi = HexDigit(s[i + 1]), lo = i + 2 < s.size() ? HexDigit(s[i + 2]) : -1;
        if (hi < 0 || lo < 0) return std::nullopt;
        c[i / 2] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return c;
}

// Visible ASCII only. '.' is answered by Palette::Find without the table, and a sprite row
// starting with '#' would be taken for a comment.
bool IsPaletteChar(char c) {
    return c > ' ' && c < 127 && c != '.' && c != '#';
}

}  // namespace

// Valid lines are kept even when others fail, and the first definition of a character wins. The
// result tells only whether this call added errors, since the list may already hold some. Words
// after the colour are ignored.
bool Palette::Parse(const std::string& text, const std::string& source,
                    std::vector<std::string>& errors) {
    std::size_t before = errors.size();
    std::vector<std::string> lines = SplitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        std::string where = source + ":" + std::to_string(i + 1);
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> w = Words(line);
        if (w.size() < 2 || w[0].size() != 1) {
            errors.push_back(where + ": expected \"C #RRGGBB[AA] [name]\", got \"" + line + "\"");
            continue;
        }
        char c = w[0][0];
        if (!IsPaletteChar(c)) {
            errors.push_back(
                where + ": '" + std::string(1, c) +
                "' cannot be a palette character ('.' is transparent, '#' starts a comment)");
            continue;
        }
        std::optional<Rgba> rgba = ParseHexColor(w[1]);
        if (!rgba) {
            errors.push_back(where + ": \"" + w[1] + "\" is not a colour #RRGGBB or #RRGGBBAA");
            continue;
        }
        if (colors_.count(c)) {
            errors.push_back(where + ": '" + std::string(1, c) + "' is defined twice");
            continue;
        }
        colors_[c] = *rgba;
    }
    return errors.size() == before;
}

std::optional<Rgba> Palette::Find(char c) const {
    if (c == '.') return Rgba{0, 0, 0, 0};
    auto it = colors_.find(c);
    if (it == colors_.end()) return std::nullopt;
    return it->second;
}

// Returns how many sprites were queued; Find does not see them until Pack has run. A sprite is
// queued only after its header, row count, every pixel and its name have passed, so no partial
// sprite gets through.
int Atlas::AddSpriteText(const std::string& text, const std::string& source, const Palette& palette,
                         std::vector<std::string>& errors) {
    std::vector<std::string> lines = SplitLines(text);
    int added = 0;
    std::size_t i = 0;
    while (i < lines.size()) {
        const std::string& line = lines[i];
        std::string where = source + ":" + std::to_string(i + 1);
        if (line.empty() || line[0] == '#') {
            ++i;
            continue;
        }
        std::vector<std::string> w = Words(line);
        ++i;
        if (w.empty() || w[0] != "sprite") {
            errors.push_back(where + ": expected \"sprite NAME WxH\", got \"" + line + "\"");
            continue;
        }
        // Header: sprite NAME WxH [pivot X,Y] [ppu N]
        std::string problem;
        int width = 0, height = 0;
        float pivotX = -1, pivotY = -1, ppu = 16;
        if (w.size() < 3) {
            problem = "a sprite needs a name and a size WxH";
        } else {
            // "16x24" splits at index 2 into width 16 and height 24. The npos test comes first
            // because the substr calls rely on a real position.
            auto x = w[2].find('x');
            if (x == std::string::npos || !ParseInt(std::string_view(w[2]).substr(0, x), width) ||
                !ParseInt(std::string_view(w[2]).substr(x + 1), height)) {
                problem = "\"" + w[2] + "\" is not a size WxH";
            } else if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
                problem = "size " + w[2] + " is outside 1x1 to " + std::to_string(kMaxSide) + "x" +
                          std::to_string(kMaxSide);
            }
        }
        // Options come in pairs of word and value from the fourth word on, in any order; the first
        // problem ends the loop.
        for (std::size_t k = 3; problem.empty() && k < w.size(); k += 2) {
            if (k + 1 >= w.size()) {
                problem = "\"" + w[k] + "\" needs a value";
            } else if (w[k] == "pivot") {
                auto comma = w[k + 1].find(',');
                if (comma == std::string::npos ||
                    !ParseFloat(std::string_view(w[k + 1]).substr(0, comma), pivotX) ||
                    !ParseFloat(std::string_view(w[k + 1]).substr(comma + 1), pivotY))
                    problem = "pivot \"" + w[k + 1] + "\" is not X,Y";
            } else if (w[k] == "ppu") {
                // Written as !(ppu > 0) so that a NaN, which std::stof accepts, is refused too.
                if (!ParseFloat(w[k + 1], ppu) || !(ppu > 0) || ppu > 4096)
                    problem = "ppu \"" + w[k + 1] + "\" is not a number above 0";
            } else {
                problem = "unknown option \"" + w[k] + "\" (pivot X,Y or ppu N)";
            }
        }
        // The rows belong to the block even when its header is bad: skip them all.
        std::size_t firstRow = i;
        std::size_t rows = 0;
        // None of these endings can hide a valid row: neither '#' nor the space in "sprite " can
        // be a palette character. A blank line inside a drawing does end it, and the rows after it
        // are then reported as bad headers.
        while (i < lines.size() && !lines[i].empty() && lines[i].rfind("sprite ", 0) != 0 &&
               lines[i][0] != '#') {
            ++rows;
            ++i;
        }
        if (!problem.empty()) {
            errors.push_back(where + ": " + problem);
            continue;
        }
        const std::string& name = w[1];
        if (rows != static_cast<std::size_t>(height)) {
            errors.push_back(where + ": sprite \"" + name + "\" has " + std::to_string(rows) +
                             " rows, its size says " + std::to_string(height));
            continue;
        }
        // Filled row by row from the top, the order in which Pack reads it back as py * width +
        // px.
        std::vector<Rgba> px;
        px.reserve(static_cast<std::size_t>(width * height));
        for (std::size_t r = 0; problem.empty() && r < rows; ++r) {
            const std::string& row = lines[firstRow + r];
            std::string rowWhere = source + ":" + std::to_string(firstRow + r + 1);
            if (row.size() != static_cast<std::size_t>(width)) {
                problem = rowWhere + ": row of sprite \"" + name + "\" has " +
                          std::to_string(row.size()) + " characters, its size says " +
                          std::to_string(width);
                break;
            }
            for (std::size_t col = 0; col < row.size(); ++col) {
                std::optional<Rgba> c = palette.Find(row[col]);
                if (!c) {
                    problem = rowWhere + ":" + std::to_string(col + 1) + ": '" +
                              std::string(1, row[col]) + "' in sprite \"" + name +
                              "\" is not in the palette";
                    break;
                }
                px.push_back(*c);
            }
        }
        // These messages already carry the place of the faulty row, so the header's place is not
        // put in front.
        if (!problem.empty()) {
            errors.push_back(problem);
            continue;
        }
        // origin_ outlives each call and is filled only for accepted sprites. Duplicates are thus
        // found across files, the first good definition stays, and a rejected sprite does not
        // block its name.
        if (auto it = origin_.find(name); it != origin_.end()) {
            errors.push_back(where + ": sprite \"" + name + "\" is already defined at " +
                             it->second);
            continue;
        }
        auto s = std::make_shared<Sprite>();
        s->name = name;
        s->width = width;
        s->height = height;
        s->pixelsPerUnit = ppu;
        // Pivot in pixels from the left and from the bottom; the centre by default.
        s->pivotX = pivotX < 0 && pivotY < 0 ? 0.5f : pivotX / static_cast<float>(width);
        // Both values still at -1 mean that no pivot was given. "pivot 8,0" on a 16x32 sprite
        // becomes 0.5 and 0.
        s->pivotY = pivotX < 0 && pivotY < 0 ? 0.5f : pivotY / static_cast<float>(height);
        origin_[name] = where;
        pending_.push_back({s, std::move(px), where});
        ++added;
    }
    return added;
}

// Builds the whole picture anew from pending_ and then empties it, so all sprites must be queued
// before the call. The pointers in `order` stay valid because pending_ is not changed until the
// end. The stable sort keeps sprites of equal height in queue order, which makes the layout
// repeatable.
void Atlas::Pack() {
    // Shelf packing, tallest first; the placeholder takes the top left corner.
    std::vector<Pending*> order;
    for (auto& p : pending_) order.push_back(&p);
    std::stable_sort(order.begin(), order.end(), [](const Pending* a, const Pending* b) {
        return a->sprite->height > b->sprite->height;
    });
    struct Place {
        Pending* p;
        int x, y;
    };
    std::vector<Place> places;
    // The first shelf starts beside the placeholder, at x = 17. A sprite 20 wide and 24 high
    // placed there moves x to 38 and raises the shelf to 24, so the next shelf starts at y = 25.
    int x = kPlaceholderSide + kPadding, y = 0, shelf = kPlaceholderSide;
    placeholderX_ = 0;
    placeholderY_ = 0;
    for (Pending* p : order) {
        int w = p->sprite->width, h = p->sprite->height;
        // The padding is left out of the test, so a sprite may end exactly at the right edge.
        if (x + w > kWidth) {
            y += shelf + kPadding;
            x = 0;
            shelf = 0;
        }
        places.push_back({p, x, y});
        x += w + kPadding;
        shelf = std::max(shelf, h);
    }
    height_ = y + shelf;
    // Zero fill makes the gaps and unused space transparent; only the placeholder and the sprites
    // are painted over it.
    pixels_.assign(static_cast<std::size_t>(kWidth) * static_cast<std::size_t>(height_) * 4, 0);
    auto put = [&](int px, int py, Rgba c) {
        std::size_t o = (static_cast<std::size_t>(py) * kWidth + static_cast<std::size_t>(px)) * 4;
        std::copy(c.begin(), c.end(), pixels_.begin() + static_cast<long>(o));
    };
    for (int py = 0; py < kPlaceholderSide; ++py)
        for (int px = 0; px < kPlaceholderSide; ++px) {
            bool edge =
                px == 0 || py == 0 || px == kPlaceholderSide - 1 || py == kPlaceholderSide - 1;
            // The two diagonals: px 3, py 12 lies on the second one, as 16 - 1 - 12 = 3.
            bool cross = px == py || px == kPlaceholderSide - 1 - py;
            put(px, py, edge || cross ? Rgba{120, 0, 120, 255} : Rgba{255, 0, 255, 255});
        }
    for (const Place& pl : places) {
        Sprite& s = *pl.p->sprite;
        s.atlasX = pl.x;
        s.atlasY = pl.y;
        for (int py = 0; py < s.height; ++py)
            for (int px = 0; px < s.width; ++px)
                put(pl.x + px, pl.y + py,
                    pl.p->pixels[static_cast<std::size_t>(py * s.width + px)]);
        sprites_[s.name] = pl.p->sprite;
    }
    pending_.clear();
}

SpriteRef Atlas::Find(const std::string& name) const {
    auto it = sprites_.find(name);
    return it == sprites_.end() ? nullptr : it->second;
}

// Makes a new sprite on each call and does not store it, so Find still returns null for the name.
// Its place in the atlas is the box Pack painted. Pivot and scale keep their defaults, so at 16
// pixels per unit it is one unit square.
SpriteRef Atlas::Placeholder(const std::string& name) const {
    auto s = std::make_shared<Sprite>();
    s->name = name;
    s->width = s->height = kPlaceholderSide;
    s->atlasX = placeholderX_;
    s->atlasY = placeholderY_;
    s->placeholder = true;
    return s;
}

// x and y count from the sprite's top left corner, unlike the pivot, which counts from the bottom.
// Anything outside the sprite or the picture reads as transparent.
Rgba Atlas::SpritePixel(const Sprite& s, int x, int y) const {
    if (x < 0 || y < 0 || x >= s.width || y >= s.height || pixels_.empty()) return {0, 0, 0, 0};
    std::size_t o =
        (static_cast<std::size_t>(s.atlasY + y) * kWidth + static_cast<std::size_t>(s.atlasX + x)) *
        4;
    if (o + 3 >= pixels_.size()) return {0, 0, 0, 0};
    return {pixels_[o], pixels_[o + 1], pixels_[o + 2], pixels_[o + 3]};
}

// Always returns a packed atlas, never null: failures are logged, and the placeholder is painted
// even when no sprite loads.
std::shared_ptr<Atlas> LoadAtlas(const std::string& spriteDir) {
    namespace fs = std::filesystem;
    auto atlas = std::make_shared<Atlas>();
    std::vector<std::string> errors;
    std::string why;
    // `why` is written on success too, so it means something only right after a failed read.
    auto read = [&why](const fs::path& p, std::string& out) {
        TextFile file = ReadTextFile(p.string());
        why = p.string() + ": it " + file.reason;
        out = std::move(file.text);
        return file.ok();
    };
    Palette palette;
    std::string text;
    fs::path palettePath = fs::path(spriteDir) / "palette.txt";
    if (!read(palettePath, text)) {
        log::Error("Sprites: cannot read the palette {}; every sprite is a placeholder", why);
        atlas->Pack();
        return atlas;
    }
    // The result is not needed: bad lines are in `errors`, and sprites that use only the valid
    // colours still load.
    palette.Parse(text, palettePath.string(), errors);
    std::vector<fs::path> files;
    std::error_code ec;
    // The error_code forms end the listing on a failure instead of throwing. Subdirectories are
    // not entered.
    for (fs::directory_iterator it(spriteDir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".sprite") files.push_back(it->path());
    // Directory order is unspecified; sorting fixes both the atlas layout and which of two sprites
    // with the same name is kept.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        if (!read(f, text)) {
            errors.push_back("cannot read " + why);
            continue;
        }
        atlas->AddSpriteText(text, f.string(), palette, errors);
    }
    for (const std::string& e : errors) log::Error("Sprites: {}", e);
    atlas->Pack();
    return atlas;
}

}  // namespace kelp
