#pragma once
// Tiled JSON maps (.tmj) and tilesets (.tsj) read into plain records, with every value checked:
// orthogonal maps, tile layers (arrays, uncompressed base64, chunks of infinite maps), object
// layers, groups, custom properties, tilesets embedded or external, tile collision shapes.
// Nothing here throws; the first problem is reported as "<file>: <where>: <what>".
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/data/tile_outlines.h"

namespace kelp::tiled {

/// Reads a file as text; nullopt when it cannot be read.
using FileReader = std::function<std::optional<std::string>(const std::string& path)>;
/// Reads from the disk.
std::optional<std::string> ReadTextFile(const std::string& path);

/// A custom property: Tiled's type name ("string", "int", "float", "bool", "color", "file",
/// "object", "class") and its value as written.
struct Property {
    std::string name;
    std::string type;
    std::string propertyType;  // the custom class name of a "class" property
    nlohmann::json value;
};
using Properties = std::vector<Property>;

const Property* FindProperty(const Properties& props, const std::string& name);

struct Tile {
    int id = 0;
    std::string type;  // Tiled's class of the tile
    Properties properties;
    std::string image;  // collection tilesets: the tile's own picture
    int imageWidth = 0, imageHeight = 0;
    /// The collision shape in pixels of the tile, y down (one rectangle or polygon); empty: none.
    std::vector<Point2> shape;
};

struct Tileset {
    int firstGid = 1;
    std::string name;
    std::string source;  // the .tsj file, empty when embedded in the map
    std::string image;   // the single picture of an image tileset; empty for a collection
    int tileWidth = 0, tileHeight = 0, tileCount = 0, columns = 0;
    std::map<int, Tile> tiles;  // tiles with properties, shapes or pictures
    bool collection = false;

    /// A tile this tileset has (plain image tiles have no record but exist).
    bool Has(int localId) const;
    const Tile* Find(int localId) const;
};

constexpr uint32_t kFlipHorizontal = 0x80000000u;
constexpr uint32_t kFlipVertical = 0x40000000u;
constexpr uint32_t kFlipDiagonal = 0x20000000u;
constexpr uint32_t kFlipFlags = 0xF0000000u;  // the three flips and the hexagonal rotation

struct Cell {
    int col = 0, row = 0;  // Tiled's column and row (rows counted downwards)
    uint32_t gid = 0;      // with flip flags
};

struct Object {
    int id = 0;
    std::string name, type;
    std::string kind;  // "rectangle", "point", "ellipse", "polygon", "polyline", "text", "tile"
    double x = 0, y = 0, width = 0, height = 0, rotation = 0;
    uint32_t gid = 0;
    Properties properties;
};

struct Layer {
    enum class Kind { Tiles, Objects } kind = Kind::Tiles;
    int id = 0;
    std::string name;  // group names joined with "/"
    bool visible = true;
    double opacity = 1;
    double offsetX = 0, offsetY = 0;  // pixels, groups included
    std::optional<std::array<float, 4>> tint;
    Properties properties;
    std::vector<Cell> cells;  // tile layers: the non-empty cells
    std::vector<Object> objects;
};

struct Map {
    std::string file;
    int width = 0, height = 0;  // in tiles
    int tileWidth = 0, tileHeight = 0;
    bool infinite = false;
    Properties properties;
    std::vector<Tileset> tilesets;
    std::vector<Layer> layers;

    /// The tileset and local tile id of a gid (flags ignored), or null.
    const Tileset* TilesetOf(uint32_t gid, int& localId) const;
};

/// Parses map text; `path` names the file in errors and is where external tilesets are found
/// from (relative to its folder).
std::optional<Map> ParseMap(const std::string& text, const std::string& path,
                            const FileReader& read, std::string& error);

/// "#AARRGGBB" or "#RRGGBB" as r, g, b, a from 0 to 1.
std::optional<std::array<float, 4>> ParseColor(const std::string& text);

/// A file name without its folders and its extension ("../sounds/jump.wav" -> "jump").
std::string FileStem(const std::string& path);

}  // namespace kelp::tiled
