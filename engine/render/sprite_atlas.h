#pragma once
// Text-art sprites packed into one RGBA atlas at load. The file formats are described in
// content/sprites/README.md: a palette of one character per colour, and .sprite files of
// blocks "sprite NAME WxH [pivot X,Y] [ppu N]" followed by H rows of W palette characters.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/sprite.h"

namespace kelp {

/// RGBA, 8 bits each, in that byte order.
using Rgba = std::array<uint8_t, 4>;

class Palette {
  public:
    /// Parses palette text; false with one message per bad line in `errors` (good lines still
    /// count). `source` names the file in messages.
    bool Parse(const std::string& text, const std::string& source,
               std::vector<std::string>& errors);
    /// The colour of a palette character; '.' is transparent. Nullopt for an unknown one.
    std::optional<Rgba> Find(char c) const;
    std::size_t size() const { return colors_.size(); }

  private:
    std::map<char, Rgba> colors_;
};

class Atlas {
  public:
    static constexpr int kWidth = 1024;  // rows of sprites are packed into this width

    /// Adds the sprites of one .sprite file. A bad block (size, row length, unknown
    /// character, duplicate name) is skipped with one message in `errors`; the others load.
    /// Returns how many sprites were added.
    int AddSpriteText(const std::string& text, const std::string& source, const Palette& palette,
                      std::vector<std::string>& errors);
    /// Places every added sprite in the atlas picture. Called once, after the last Add.
    void Pack();

    /// The sprite named `name`; null when there is none.
    SpriteRef Find(const std::string& name) const;
    /// A magenta box of 16 x 16 pixels standing in for a missing sprite, named `name`.
    SpriteRef Placeholder(const std::string& name) const;
    const std::map<std::string, SpriteRef>& sprites() const { return sprites_; }

    int width() const { return kWidth; }
    int height() const { return height_; }
    /// The packed picture, width() * height() RGBA pixels, rows top to bottom.
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    /// One pixel of a sprite, (0, 0) at its top left (tests, tools).
    Rgba SpritePixel(const Sprite& s, int x, int y) const;

  private:
    struct Pending {
        std::shared_ptr<Sprite> sprite;
        std::vector<Rgba> pixels;  // width * height, rows top to bottom
        std::string where;
    };
    std::vector<Pending> pending_;
    std::map<std::string, SpriteRef> sprites_;
    std::map<std::string, std::string> origin_;  // name -> "file:line" of its definition
    std::vector<uint8_t> pixels_;
    int height_ = 0;
    int placeholderX_ = 0, placeholderY_ = 0;
};

/// Reads <dir>/palette.txt and every <dir>/*.sprite file (in name order) into a packed atlas.
/// Problems are logged, one error each; a missing palette gives an atlas of placeholders only.
std::shared_ptr<Atlas> LoadAtlas(const std::string& spriteDir);

}  // namespace kelp
