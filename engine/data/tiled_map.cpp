/*
 * Turns the JSON text of a Tiled map into a Map, checking the type and range of each value it
 * reads. ParseMap parses the text and hands it to MapParser, which reads the map's own keys, then
 * the tilesets, embedded or fetched through the caller's file reader, and last the layers, whose
 * tile numbers are looked up in those tilesets. MapParser pulls values out through Reader, and
 * both report failure by returning false up the call chain, with the first message kept in one
 * shared error string. The functions at the end look things up in the finished Map or take apart
 * colours and paths.
 */
#include "engine/data/tiled_map.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/core/json_text.h"
#include "engine/core/text_file.h"
#include "engine/core/type_registry.h"

namespace kelp::tiled {
namespace {

using json = nlohmann::json;

// Bounds that keep a hostile file from asking for unbounded memory or work.
constexpr int64_t kMaxSide = 100000;        // tiles per side of a map or a layer
// Compared with the declared width times height before the cells are read: a 2000 x 2000 layer
// just fits.
constexpr int64_t kMaxCells = 4'000'000;    // cells in one layer's data, empty ones included
constexpr std::size_t kMaxTiles = 100'000;  // tiles placed in the whole map (each is an object)
constexpr std::size_t kMaxObjects = 100'000;
constexpr int64_t kMaxTilesetTiles = 1 << 20;
constexpr int kMaxDepth = 32;        // nested groups, nested class values
constexpr int kMaxPixels = 1 << 16;  // tile sizes

std::string Quote(const std::string& s) {
    return "\"" + s + "\"";
}

/// Where a problem is, for messages: "<file>: tileset \"t\": tile 3".
struct Where {
    std::string text;
    // Gives a new place and leaves this one as it was, so one layer's place can be extended for
    // many cells or objects in turn.
    Where Then(const std::string& part) const {
        return Where{text.empty() ? part : text + ": " + part};
    }
};

// Checked access to JSON keys. Int, Number, Text and Bool leave `out` untouched when the key is
// absent, so whatever the caller put there beforehand is the default. False means that a message
// has been recorded and the caller should stop.
class Reader {
  public:
    Reader(std::string& error) : error_(error) {}

    // Keeps the first message and drops later ones, so the error string must be empty when parsing
    // starts. It returns false so that a check can report and leave in one statement.
    bool Fail(const Where& w, const std::string& what) {
        if (error_.empty()) error_ = w.text + ": " + what;
        return false;
    }

    bool IsObject(const json& j, const Where& w, const char* what) {
        if (j.is_object()) return true;
        return Fail(w, std::string(what) + " must be an object, got " + JsonKind(j));
    }

    /// An optional integer key in [lo, hi].
    bool Int(const json& o, const char* key, int64_t& out, bool required, int64_t lo, int64_t hi,
             const Where& w) {
        auto it = o.find(key);
        if (it == o.end()) {
            if (required) return Fail(w, Quote(key) + " is missing");
            return true;
        }
        const json& v = *it;
        int64_t value = 0;
        // Unsigned values are compared before the conversion, because one above the signed 64-bit
        // range would turn negative and slip past the upper bound. The cast of `hi` needs a bound
        // that is not negative.
        if (v.is_number_unsigned()) {
            if (v.get<uint64_t>() > static_cast<uint64_t>(hi)) return Range(key, lo, hi, w);
            value = static_cast<int64_t>(v.get<uint64_t>());
        } else if (v.is_number_integer()) {
            value = v.get<int64_t>();
        } else if (v.is_number_float() && std::isfinite(v.get<double>()) &&
                   v.get<double>() == std::trunc(v.get<double>()) &&
                   std::abs(v.get<double>()) < 9e15) {
            // Whole numbers written as floats are taken: 32.0 reads as 32, while 32.5 is refused.
            // The limit of 9e15 lies just below 2^53, up to which a double holds each integer
            // exactly.
            value = static_cast<int64_t>(v.get<double>());
        } else {
            return Fail(w, Quote(key) + " must be an integer, got " + JsonKind(v));
        }
        if (value < lo || value > hi) return Range(key, lo, hi, w);
        out = value;
        return true;
    }
    bool Int(const json& o, const char* key, int& out, bool required, int64_t lo, int64_t hi,
             const Where& w) {
        // Starts from the current value so that an absent optional key leaves it alone. The
        // narrowing below relies on the caller giving bounds that fit an int.
        int64_t v = out;
        if (!Int(o, key, v, required, lo, hi, w)) return false;
        out = static_cast<int>(v);
        return true;
    }

    bool Number(const json& o, const char* key, double& out, const Where& w) {
        auto it = o.find(key);
        if (it == o.end()) return true;
        if (!it->is_number() || !std::isfinite(it->get<double>()) ||
            std::abs(it->get<double>()) > 1e9)
            return Fail(w, Quote(key) + " must be a number of sensible size, got " + JsonKind(*it));
        out = it->get<double>();
        return true;
    }

    bool Text(const json& o, const char* key, std::string& out, const Where& w) {
        auto it = o.find(key);
        if (it == o.end()) return true;
        if (!it->is_string()) return Fail(w, Quote(key) + " must be a text, got " + JsonKind(*it));
        out = it->get<std::string>();
        return true;
    }

    bool Bool(const json& o, const char* key, bool& out, const Where& w) {
        auto it = o.find(key);
        if (it == o.end()) return true;
        if (!it->is_boolean())
            return Fail(w, Quote(key) + " must be true or false, got " + JsonKind(*it));
        out = it->get<bool>();
        return true;
    }

    /// Tiled 1.9 wrote "class" where earlier and later versions write "type".
    bool ClassName(const json& o, std::string& out, const Where& w) {
        std::string type, cls;
        if (!Text(o, "type", type, w) || !Text(o, "class", cls, w)) return false;
        // Both keys may be present if they agree or one is empty. With neither, the class becomes
        // empty and that is not an error.
        if (!type.empty() && !cls.empty() && type != cls)
            return Fail(w,
                        "\"type\" " + Quote(type) + " and \"class\" " + Quote(cls) + " disagree");
        out = type.empty() ? cls : type;
        return true;
    }

    bool Props(const json& o, Properties& out, const Where& w) {
        auto it = o.find("properties");
        if (it == o.end()) return true;
        if (!it->is_array()) return Fail(w, "\"properties\" must be a list, got " + JsonKind(*it));
        std::set<std::string> seen;
        for (const json& p : *it) {
            if (!IsObject(p, w, "a property")) return false;
            Property prop;
            if (!Text(p, "name", prop.name, w)) return false;
            if (prop.name.empty()) return Fail(w, "a property has no name");
            Where pw = w.Then("property " + Quote(prop.name));
            // A property without a "type" key counts as a string; Text overwrites this only when
            // the key is there.
            prop.type = "string";
            if (!Text(p, "type", prop.type, pw) || !Text(p, "propertytype", prop.propertyType, pw))
                return false;
            // Names must be unique because FindProperty stops at the first match, which would hide
            // a second value.
            if (!seen.insert(prop.name).second) return Fail(pw, "is given twice");
            auto v = p.find("value");
            if (v == p.end()) {
                // Only a class property may leave out its value, which then becomes an empty
                // object. CheckValue sees just the values that were given.
                if (prop.type != "class") return Fail(pw, "has no value");
                prop.value = json::object();
            } else if (!CheckValue(prop.type, *v, pw)) {
                return false;
            } else {
                prop.value = *v;
            }
            out.push_back(std::move(prop));
        }
        return true;
    }

    // Branches for simple types fall out of the chain on a mismatch and share the message at the
    // end; the others word their own. Values are checked but not converted, so an int written as
    // 3.0 stays a float in the Property.
    bool CheckValue(const std::string& type, const json& v, const Where& w) {
        if (type == "string" || type == "file") {
            if (v.is_string()) return true;
        } else if (type == "int") {
            if (v.is_number_integer() || (v.is_number_float() && std::isfinite(v.get<double>()) &&
                                          v.get<double>() == std::trunc(v.get<double>())))
                return true;
        } else if (type == "float") {
            if (v.is_number() && std::isfinite(v.get<double>())) return true;
        } else if (type == "bool") {
            if (v.is_boolean()) return true;
        } else if (type == "color") {
            if (v.is_string() && ParseColor(v.get<std::string>())) return true;
            return Fail(w, "a colour must be written #AARRGGBB or #RRGGBB, got " +
                               (v.is_string() ? Quote(v.get<std::string>()) : JsonKind(v)));
        } else if (type == "object") {
            // An unsigned number too large for int64_t comes out negative here and fails the first
            // comparison. Id 0 is accepted as a value, although the objects themselves are
            // numbered from 1.
            if ((v.is_number_unsigned() || v.is_number_integer()) && v.get<int64_t>() >= 0 &&
                v.get<int64_t>() <= INT32_MAX)
                return true;
            return Fail(w, "an object property must hold an object id, got " + JsonKind(v));
        } else if (type == "class") {
            if (!v.is_object())
                return Fail(w, "a class property must hold an object, got " + JsonKind(v));
            if (DeeperThan(v, kMaxDepth))
                return Fail(w, "nests more than " + std::to_string(kMaxDepth) + " deep");
            return true;
        } else {
            return Fail(w, "has the unknown property type " + Quote(type));
        }
        return Fail(w, "is of type " + type + " but holds " + JsonKind(v));
    }

    // Counts nested lists and objects, not plain values: with a limit of 1, {"a": 1} passes and
    // {"a": {}} is too deep. The walk stops as soon as the limit is used up, so its own recursion
    // is bounded as well.
    static bool DeeperThan(const json& v, int limit) {
        if (!v.is_structured()) return false;
        if (limit <= 0) return true;
        for (const json& c : v)
            if (DeeperThan(c, limit - 1)) return true;
        return false;
    }

  private:
    bool Range(const char* key, int64_t lo, int64_t hi, const Where& w) {
        return Fail(
            w, Quote(key) + " must be from " + std::to_string(lo) + " to " + std::to_string(hi));
    }

    std::string& error_;
};

// Keeps the trailing slash so that a relative name can simply be appended: "maps/a.json" gives
// "maps/", and "a.json" gives an empty text.
std::string Folder(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Each character adds six bits and a byte is taken whenever eight are waiting. For "AQ" the values
// are 0 and 16, twelve bits in all; shifting out the lower four gives the byte 1. Bits left over
// at the end are dropped without complaint, so the caller has to compare the number of bytes with
// what it expects.
bool DecodeBase64(const std::string& in, std::vector<uint8_t>& out) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    uint32_t acc = 0;
    int bits = 0;
    bool padding = false;
    for (char c : in) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '=') {
            // After the first '=' only more of them or white space may follow; any other character
            // makes the text damaged.
            padding = true;
            continue;
        }
        int v = value(c);
        if (v < 0 || padding) return false;
        // The accumulator is not cleared between bytes. Old bits run off the top, which is well
        // defined for an unsigned type, and the mask below picks out just the byte wanted.
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
        }
    }
    return true;
}

// Fills the Map it is given in a single pass. It holds references to the map, path, file reader
// and error text, so these must outlive it. After a failure the map may be partly filled, and
// ParseMap then discards it.
class MapParser {
  public:
    MapParser(Map& map, const std::string& path, const FileReader& read, std::string& error)
        : map_(map), path_(path), read_(read), r_(error) {
        file_ = Where{path};
    }

    bool Parse(const json& j) {
        if (!r_.IsObject(j, file_, "a map")) return false;
        std::string type = "map", orientation;
        if (!r_.Text(j, "type", type, file_) || !r_.Text(j, "orientation", orientation, file_))
            return false;
        if (type != "map") return r_.Fail(file_, "is a Tiled " + type + ", not a map");
        if (orientation != "orthogonal")
            return r_.Fail(file_, "only orthogonal maps are supported, this one is " +
                                      (orientation.empty() ? std::string("of no orientation")
                                                           : Quote(orientation)));
        if (!r_.Bool(j, "infinite", map_.infinite, file_)) return false;
        // An infinite map may state a size of 0, since its cells come with positions of their own;
        // a fixed map needs at least one tile each way.
        const int64_t minSide = map_.infinite ? 0 : 1;
        if (!r_.Int(j, "width", map_.width, true, minSide, kMaxSide, file_) ||
            !r_.Int(j, "height", map_.height, true, minSide, kMaxSide, file_) ||
            !r_.Int(j, "tilewidth", map_.tileWidth, true, 1, kMaxPixels, file_) ||
            !r_.Int(j, "tileheight", map_.tileHeight, true, 1, kMaxPixels, file_))
            return false;
        if (!r_.Props(j, map_.properties, file_.Then("map"))) return false;

        if (j.contains("tilesets")) {
            if (!j["tilesets"].is_array()) return r_.Fail(file_, "\"tilesets\" must be a list");
            for (const json& t : j["tilesets"])
                if (!ParseTilesetRef(t)) return false;
        }
        // This also puts the tilesets in the order that TilesetOf depends on, so it has to run
        // before any layer is read.
        if (!CheckGidRanges()) return false;

        if (!j.contains("layers") || !j["layers"].is_array())
            return r_.Fail(file_, "\"layers\" must be a list");
        // Top-level layers inherit neutral values: no name prefix, no offset, full opacity,
        // visible, depth 0.
        for (const json& l : j["layers"])
            if (!ParseLayer(l, "", 0, 0, 1, true, 0)) return false;
        return true;
    }

  private:
    bool ParseTilesetRef(const json& t) {
        if (!r_.IsObject(t, file_, "a tileset")) return false;
        Tileset ts;
        // The first tile number belongs to the map's entry, not to the tileset, so it is read here
        // even when the rest comes from another file. Its upper bound stays below 0x10000000, the
        // bit that ParseData refuses in cells.
        if (!r_.Int(t, "firstgid", ts.firstGid, true, 1, 0x0FFFFFFF, file_.Then("a tileset")))
            return false;
        if (t.contains("source")) {
            if (!r_.Text(t, "source", ts.source, file_.Then("a tileset"))) return false;
            Where w = file_.Then("tileset " + Quote(ts.source));
            if (ts.source.empty()) return r_.Fail(w, "has an empty \"source\"");
            // A relative source is taken from the map's folder: "../tiles/t.json" in "maps/a.json"
            // becomes "maps/../tiles/t.json". The ".." is left for the file reader to deal with.
            std::string full = ts.source.front() == '/' ? ts.source : Folder(path_) + ts.source;
            std::optional<std::string> text = read_(full);
            if (!text) return r_.Fail(w, "cannot read " + full);
            JsonTextError why;
            std::optional<json> tj = ParseJsonText(*text, why);
            if (!tj) return r_.Fail(w, full + " is not valid JSON (" + why.text + ")");
            if (!ParseTileset(*tj, ts, w)) return false;
        } else {
            std::string name;
            if (!r_.Text(t, "name", name, file_.Then("a tileset"))) return false;
            if (!ParseTileset(t, ts, file_.Then("tileset " + Quote(name)))) return false;
        }
        map_.tilesets.push_back(std::move(ts));
        return true;
    }

    // Reads the part that embedded and external tilesets have in common. `ts.firstGid` and
    // `ts.source` are already set by ParseTilesetRef and are not touched here.
    bool ParseTileset(const json& t, Tileset& ts, const Where& w) {
        if (!r_.IsObject(t, w, "a tileset")) return false;
        std::string type = "tileset";
        if (!r_.Text(t, "type", type, w)) return false;
        if (type != "tileset") return r_.Fail(w, "is a Tiled " + type + ", not a tileset");
        if (!r_.Text(t, "name", ts.name, w) || !r_.Text(t, "image", ts.image, w) ||
            !r_.Int(t, "tilewidth", ts.tileWidth, true, 1, kMaxPixels, w) ||
            !r_.Int(t, "tileheight", ts.tileHeight, true, 1, kMaxPixels, w) ||
            !r_.Int(t, "tilecount", ts.tileCount, true, 0, kMaxTilesetTiles, w) ||
            !r_.Int(t, "columns", ts.columns, false, 0, kMaxTilesetTiles, w))
            return false;
        // A tileset without a picture of its own is a collection, in which each described tile
        // must bring its picture. This decides below how ids are checked and later how Has
        // answers.
        ts.collection = ts.image.empty();
        if (!t.contains("tiles")) return true;
        if (!t["tiles"].is_array()) return r_.Fail(w, "\"tiles\" must be a list");
        for (const json& tj : t["tiles"]) {
            if (!r_.IsObject(tj, w, "a tile")) return false;
            Tile tile;
            if (!r_.Int(tj, "id", tile.id, true, 0, kMaxTilesetTiles - 1, w)) return false;
            Where tw = w.Then("tile " + std::to_string(tile.id));
            // Ids in a collection may have gaps, such as 0, 4 and 9 with a tile count of 3, so
            // only a tileset cut from one picture can be checked against the count.
            if (!ts.collection && tile.id >= ts.tileCount)
                return r_.Fail(
                    tw, "is beyond the tileset's " + std::to_string(ts.tileCount) + " tiles");
            if (ts.tiles.count(tile.id)) return r_.Fail(tw, "is described twice");
            if (!r_.ClassName(tj, tile.type, tw) || !r_.Props(tj, tile.properties, tw) ||
                !r_.Text(tj, "image", tile.image, tw) ||
                !r_.Int(tj, "imagewidth", tile.imageWidth, false, 0, kMaxPixels, tw) ||
                !r_.Int(tj, "imageheight", tile.imageHeight, false, 0, kMaxPixels, tw))
                return false;
            if (ts.collection && tile.image.empty())
                return r_.Fail(tw, "has no picture in a collection tileset");
            // An empty animation list has nothing to play and is let through.
            if (tj.contains("animation") &&
                !(tj["animation"].is_array() && tj["animation"].empty()))
                return r_.Fail(tw,
                               "tile animations are not supported; animate with an object instead");
            if (tj.contains("objectgroup") && !ParseShape(tj["objectgroup"], ts, tile, tw))
                return false;
            ts.tiles.emplace(tile.id, std::move(tile));
        }
        return true;
    }

    /// A tile's collision shape: one rectangle or polygon, kept inside the tile.
    bool ParseShape(const json& g, const Tileset& ts, Tile& tile, const Where& w) {
        if (!r_.IsObject(g, w, "a tile's collision group")) return false;
        if (!g.contains("objects")) return true;
        if (!g["objects"].is_array()) return r_.Fail(w, "the collision shapes must be a list");
        const json& objs = g["objects"];
        // No collision group, no list and an empty list all mean the same: the tile keeps an empty
        // shape and parsing goes on.
        if (objs.empty()) return true;
        if (objs.size() > 1)
            return r_.Fail(w, "has " + std::to_string(objs.size()) +
                                  " collision shapes; draw one rectangle or polygon");
        const json& o = objs[0];
        if (!r_.IsObject(o, w, "a collision shape")) return false;
        double x = 0, y = 0, width = 0, height = 0, rotation = 0;
        if (!r_.Number(o, "x", x, w) || !r_.Number(o, "y", y, w) ||
            !r_.Number(o, "width", width, w) || !r_.Number(o, "height", height, w) ||
            !r_.Number(o, "rotation", rotation, w))
            return false;
        if (rotation != 0) return r_.Fail(w, "its collision shape is rotated; draw it unrotated");
        bool ellipse = false, point = false;
        if (!r_.Bool(o, "ellipse", ellipse, w) || !r_.Bool(o, "point", point, w)) return false;
        if (ellipse || point || o.contains("polyline"))
            return r_.Fail(w, "its collision shape must be a rectangle or a polygon");
        std::vector<Point2> pts;
        if (o.contains("polygon")) {
            const json& poly = o["polygon"];
            if (!poly.is_array() || poly.size() < 3 || poly.size() > 64)
                return r_.Fail(w, "its collision polygon must be a list of 3 to 64 points");
            for (const json& p : poly) {
                if (!r_.IsObject(p, w, "a polygon point")) return false;
                Point2 q;
                if (!r_.Number(p, "x", q.x, w) || !r_.Number(p, "y", q.y, w)) return false;
                // Polygon points are relative to the shape's own position: with the shape at (4,
                // 2), the point (8, 0) becomes (12, 2) within the tile.
                pts.push_back({x + q.x, y + q.y});
            }
        } else {
            if (!(width > 0 && height > 0))
                return r_.Fail(w, "its collision rectangle has no area");
            // The rectangle is stored as its four corners, so later code meets one form of shape,
            // a list of points.
            pts = {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}};
        }
        // A tile in a collection is measured by its own picture if the file gives that size;
        // otherwise the tileset's tile size applies.
        const double tw = ts.collection && tile.imageWidth > 0 ? tile.imageWidth : ts.tileWidth;
        const double th = ts.collection && tile.imageHeight > 0 ? tile.imageHeight : ts.tileHeight;
        constexpr double kSlack = 0.5;  // pixels: shapes drawn by hand end a little outside
        for (Point2& p : pts) {
            // The slack forgives, and the clamp then removes it: in a tile 16 wide, x = 16.4 is
            // stored as 16, while 16.6 is an error.
            if (p.x < -kSlack || p.y < -kSlack || p.x > tw + kSlack || p.y > th + kSlack)
                return r_.Fail(w, "its collision shape reaches outside the tile");
            p.x = std::clamp(p.x, 0.0, tw);
            p.y = std::clamp(p.y, 0.0, th);
        }
        tile.shape = std::move(pts);
        return true;
    }

    // Sorts the tilesets by first tile number, then checks that each range ends before the next
    // begins. With neighbours in order, comparing each pair is enough.
    bool CheckGidRanges() {
        std::sort(map_.tilesets.begin(), map_.tilesets.end(),
                  [](const Tileset& a, const Tileset& b) { return a.firstGid < b.firstGid; });
        for (std::size_t i = 0; i + 1 < map_.tilesets.size(); ++i) {
            const Tileset& a = map_.tilesets[i];
            int64_t span = a.tileCount;
            // In a collection the highest id can lie beyond the count. Ids 0, 4 and 9 with a count
            // of 3 span 10 numbers, so after firstgid 1 the next tileset may begin at 11 but not
            // at 10.
            if (a.collection && !a.tiles.empty())
                span = std::max<int64_t>(span, a.tiles.rbegin()->first + 1);
            if (a.firstGid + span > map_.tilesets[i + 1].firstGid)
                return r_.Fail(file_, "tilesets " + Quote(a.name) + " and " +
                                          Quote(map_.tilesets[i + 1].name) +
                                          " share tile numbers (firstgid)");
        }
        return true;
    }

    // Reads one layer, calling itself for groups. Groups do not appear in the map: their children
    // are stored as a flat list in file order, with the group's name, offset, opacity and
    // visibility worked in.
    bool ParseLayer(const json& l, const std::string& prefix, double offX, double offY,
                    double opacity, bool visible, int depth) {
        if (!r_.IsObject(l, file_, "a layer")) return false;
        Layer layer;
        std::string type;
        if (!r_.Text(l, "name", layer.name, file_)) return false;
        // The prefix goes on before the place is built, so messages show the whole path, such as
        // "group/ground".
        layer.name = prefix + layer.name;
        Where w = file_.Then("layer " + Quote(layer.name));
        if (depth > kMaxDepth) return r_.Fail(w, "groups nest too deeply");
        if (!r_.Text(l, "type", type, w) || !r_.Int(l, "id", layer.id, false, 0, INT32_MAX, w) ||
            !r_.Bool(l, "visible", layer.visible, w) ||
            !r_.Number(l, "opacity", layer.opacity, w) ||
            !r_.Number(l, "offsetx", layer.offsetX, w) ||
            !r_.Number(l, "offsety", layer.offsetY, w) || !r_.Props(l, layer.properties, w))
            return false;
        std::string tint;
        if (!r_.Text(l, "tintcolor", tint, w)) return false;
        if (!tint.empty()) {
            layer.tint = ParseColor(tint);
            if (!layer.tint)
                return r_.Fail(w, "\"tintcolor\" must be written #AARRGGBB or #RRGGBB");
        }
        // Offsets add up, opacities multiply, and one hidden group hides all it holds. A layer at
        // offset 4 and opacity 0.5 in a group at offset 10 and opacity 0.5 ends at 14 and 0.25.
        // The layer's own values must be read before this step.
        layer.offsetX += offX;
        layer.offsetY += offY;
        layer.opacity *= opacity;
        layer.visible = layer.visible && visible;

        if (type == "group") {
            // A group without a "layers" key is empty, not wrong.
            if (!l.contains("layers")) return true;
            if (!l["layers"].is_array()) return r_.Fail(w, "\"layers\" must be a list");
            for (const json& c : l["layers"])
                if (!ParseLayer(c, layer.name + "/", layer.offsetX, layer.offsetY, layer.opacity,
                                layer.visible, depth + 1))
                    return false;
            return true;
        }
        if (type == "tilelayer") {
            layer.kind = Layer::Kind::Tiles;
            if (!ParseTiles(l, layer, w)) return false;
            SortCells(layer);
        } else if (type == "objectgroup") {
            layer.kind = Layer::Kind::Objects;
            if (!ParseObjects(l, layer, w)) return false;
        } else if (type == "imagelayer") {
            return r_.Fail(w,
                           "image layers are not supported; draw pictures with tiles or objects");
        } else {
            return r_.Fail(w, "has the unknown layer type " + Quote(type));
        }
        map_.layers.push_back(std::move(layer));
        return true;
    }

    // Takes either chunks, each with its own position, or one block for the whole layer. Both end
    // in ParseData, which adds to the same cell list.
    bool ParseTiles(const json& l, Layer& layer, const Where& w) {
        if (l.contains("chunks")) {
            if (!l["chunks"].is_array()) return r_.Fail(w, "\"chunks\" must be a list");
            int64_t total = 0;
            for (const json& c : l["chunks"]) {
                if (!r_.IsObject(c, w, "a chunk")) return false;
                int64_t x = 0, y = 0, width = 0, height = 0;
                if (!r_.Int(c, "x", x, true, -kMaxSide, kMaxSide, w) ||
                    !r_.Int(c, "y", y, true, -kMaxSide, kMaxSide, w) ||
                    !r_.Int(c, "width", width, true, 0, 1024, w) ||
                    !r_.Int(c, "height", height, true, 0, 1024, w))
                    return false;
                // The sum runs over all the chunks, because each may be within its own limit while
                // together they are not: four chunks of 1024 x 1024 make 4,194,304 cells, over the
                // limit. It is checked before the chunk's data is touched.
                total += width * height;
                if (total > kMaxCells)
                    return r_.Fail(w, "has more than " + std::to_string(kMaxCells) + " cells");
                if (!c.contains("data")) return r_.Fail(w, "a chunk has no \"data\"");
                // The layer goes along with the chunk's data because "encoding" and "compression"
                // are read from the layer.
                if (!ParseData(l, c["data"], x, y, width, height, layer,
                               w.Then("chunk at " + std::to_string(x) + ", " + std::to_string(y))))
                    return false;
            }
            return true;
        }
        int64_t width = 0, height = 0, x = 0, y = 0;
        if (!r_.Int(l, "width", width, true, 0, kMaxSide, w) ||
            !r_.Int(l, "height", height, true, 0, kMaxSide, w) ||
            !r_.Int(l, "x", x, false, -kMaxSide, kMaxSide, w) ||
            !r_.Int(l, "y", y, false, -kMaxSide, kMaxSide, w))
            return false;
        // The sides are already limited to 100,000, so the product is at most 10,000,000,000 and
        // cannot overflow 64 bits.
        if (width * height > kMaxCells)
            return r_.Fail(w, "has more than " + std::to_string(kMaxCells) + " cells");
        if (!l.contains("data")) return r_.Fail(w, "has no \"data\"");
        return ParseData(l, l["data"], x, y, width, height, layer, w);
    }

    /// Cells in reading order whatever the storage (chunks come in any order).
    static void SortCells(Layer& layer) {
        std::stable_sort(layer.cells.begin(), layer.cells.end(), [](const Cell& a, const Cell& b) {
            return a.row != b.row ? a.row < b.row : a.col < b.col;
        });
    }

    // Brings both storage forms, a list of numbers or Base64 text, into one list of tile numbers,
    // then places the cells that are not empty. The callers have bounded width and height, which
    // keeps the count and the reserved memory small.
    bool ParseData(const json& l, const json& data, int64_t x0, int64_t y0, int64_t width,
                   int64_t height, Layer& layer, const Where& w) {
        std::vector<uint32_t> gids;
        const std::size_t count = static_cast<std::size_t>(width * height);
        if (data.is_array()) {
            // The count must match exactly, since a cell's column and row come from nothing but
            // its index.
            if (data.size() != count)
                return r_.Fail(w, "has " + std::to_string(data.size()) + " cells of data for " +
                                      std::to_string(width) + " x " + std::to_string(height));
            gids.reserve(count);
            for (const json& g : data) {
                // Negative numbers are ruled out first, because read as unsigned they would look
                // like huge values. Tile numbers use the full 32 bits, as the top ones carry flip
                // flags.
                if (!(g.is_number_unsigned() || g.is_number_integer()) || g.get<int64_t>() < 0 ||
                    g.get<uint64_t>() > 0xFFFFFFFFull)
                    return r_.Fail(w, "its data must be tile numbers, got " + JsonKind(g));
                gids.push_back(static_cast<uint32_t>(g.get<uint64_t>()));
            }
        } else if (data.is_string()) {
            std::string encoding, compression;
            if (!r_.Text(l, "encoding", encoding, w) || !r_.Text(l, "compression", compression, w))
                return false;
            if (encoding != "base64") return r_.Fail(w, "text data needs \"encoding\": \"base64\"");
            if (!compression.empty())
                return r_.Fail(
                    w, "compressed tile data (" + compression +
                           ") is not supported; save tile layers as CSV or uncompressed Base64");
            std::vector<uint8_t> bytes;
            if (!DecodeBase64(data.get<std::string>(), bytes))
                return r_.Fail(w, "its Base64 data is damaged");
            // Each cell takes four bytes. This check also catches text that was cut short and that
            // DecodeBase64 let pass, and it keeps the indexing below within the buffer.
            if (bytes.size() != count * 4)
                return r_.Fail(w, "has " + std::to_string(bytes.size() / 4) +
                                      " cells of data for " + std::to_string(width) + " x " +
                                      std::to_string(height));
            gids.reserve(count);
            // The lowest byte comes first, and building the number by shifts makes the result
            // independent of the machine's byte order: 5, 1, 0, 0 gives 261.
            for (std::size_t i = 0; i < count; ++i)
                gids.push_back(static_cast<uint32_t>(bytes[4 * i]) |
                               static_cast<uint32_t>(bytes[4 * i + 1]) << 8 |
                               static_cast<uint32_t>(bytes[4 * i + 2]) << 16 |
                               static_cast<uint32_t>(bytes[4 * i + 3]) << 24);
        } else {
            return r_.Fail(w, "\"data\" must be a list of tile numbers or Base64 text");
        }
        for (std::size_t i = 0; i < gids.size(); ++i) {
            // Tile number 0 marks an empty cell. Skipping it keeps the cell list sparse and leaves
            // it out of the limit on placed tiles.
            if (gids[i] == 0) continue;
            // In a chunk at (-16, 0) that is 16 wide, index 18 is column -16 + 2 = -14 and row 1.
            // A width of 0 cannot reach the division, because the list is then empty.
            int col = static_cast<int>(x0 + static_cast<int64_t>(i) % width);
            int row = static_cast<int>(y0 + static_cast<int64_t>(i) / width);
            int local = 0;
            if (gids[i] & 0x10000000u)
                return r_.Fail(w.Then("cell " + std::to_string(col) + ", " + std::to_string(row)),
                               "hexagonal rotation is not supported in orthogonal maps");
            // Only whether the number resolves matters here; the local id is thrown away.
            if (!map_.TilesetOf(gids[i], local))
                return r_.Fail(
                    w.Then("cell " + std::to_string(col) + ", " + std::to_string(row)),
                    "tile number " + std::to_string(gids[i] & ~kFlipFlags) + " is in no tileset");
            // Counts across all layers of the map, not per layer.
            if (++tiles_ > kMaxTiles)
                return r_.Fail(w,
                               "the map places more than " + std::to_string(kMaxTiles) + " tiles");
            // The number is stored with its flip flags, so whoever reads the cell must mask them
            // off or go through TilesetOf, which does.
            layer.cells.push_back({col, row, gids[i]});
        }
        return true;
    }

    bool ParseObjects(const json& l, Layer& layer, const Where& w) {
        if (!l.contains("objects")) return true;
        if (!l["objects"].is_array()) return r_.Fail(w, "\"objects\" must be a list");
        for (const json& o : l["objects"]) {
            if (!r_.IsObject(o, w, "an object")) return false;
            // The id set spans all layers and grows by one for each object, so its size doubles as
            // the object count.
            if (ids_.size() >= kMaxObjects)
                return r_.Fail(w,
                               "the map has more than " + std::to_string(kMaxObjects) + " objects");
            Object obj;
            if (!r_.Int(o, "id", obj.id, true, 1, INT32_MAX, w.Then("an object"))) return false;
            Where ow = w.Then("object " + std::to_string(obj.id));
            // Ids must be unique in the whole map, not just in the layer, because an object
            // property names its target by id alone.
            if (!ids_.insert(obj.id).second)
                return r_.Fail(ow, "this object id is used twice in the map");
            if (o.contains("template"))
                return r_.Fail(ow,
                               "Tiled object templates are not supported; set the object's class "
                               "to the name of a game template");
            int64_t gid = 0;
            bool point = false, ellipse = false;
            if (!r_.Text(o, "name", obj.name, ow) || !r_.ClassName(o, obj.type, ow) ||
                !r_.Number(o, "x", obj.x, ow) || !r_.Number(o, "y", obj.y, ow) ||
                !r_.Number(o, "width", obj.width, ow) || !r_.Number(o, "height", obj.height, ow) ||
                !r_.Number(o, "rotation", obj.rotation, ow) ||
                !r_.Int(o, "gid", gid, false, 0, 0xFFFFFFFFll, ow) ||
                !r_.Bool(o, "point", point, ow) || !r_.Bool(o, "ellipse", ellipse, ow) ||
                !r_.Props(o, obj.properties, ow))
                return false;
            // The range check above has kept the value within 32 bits, so nothing is lost here.
            obj.gid = static_cast<uint32_t>(gid);
            // The first match decides, so an object with a tile number is a tile whatever else it
            // carries. Plain rectangles have no mark of their own and are what remains. For
            // polygons, polylines and texts only the kind is noted; their contents are not read
            // here.
            if (obj.gid != 0) {
                int local = 0;
                if (!map_.TilesetOf(obj.gid, local))
                    return r_.Fail(ow, "tile number " + std::to_string(obj.gid & ~kFlipFlags) +
                                           " is in no tileset");
                obj.kind = "tile";
            } else if (point) {
                obj.kind = "point";
            } else if (ellipse) {
                obj.kind = "ellipse";
            } else if (o.contains("polygon")) {
                obj.kind = "polygon";
            } else if (o.contains("polyline")) {
                obj.kind = "polyline";
            } else if (o.contains("text")) {
                obj.kind = "text";
            } else {
                obj.kind = "rectangle";
            }
            layer.objects.push_back(std::move(obj));
        }
        return true;
    }

    Map& map_;
    const std::string& path_;
    const FileReader& read_;
    Reader r_;
    Where file_;
    std::set<int> ids_;
    std::size_t tiles_ = 0;
};

}  // namespace

std::optional<std::string> ReadTextFile(const std::string& path) {
    // A path in a map may name anything; the shared reader takes only plain files of a
    // sensible size.
    TextFile file = kelp::ReadTextFile(path, {std::size_t{64} << 20, true});
    // The reason for a failure is dropped, so a caller can only tell that the file could not be
    // read.
    if (!file.ok()) return std::nullopt;
    return std::move(file.text);
}

// The pointer leads into `props` and holds only as long as that list is not changed; null means
// there is no such property.
const Property* FindProperty(const Properties& props, const std::string& name) {
    for (const Property& p : props)
        if (p.name == name) return &p;
    return nullptr;
}

// In a collection a tile exists only if it is described, as ids may have gaps. In a tileset cut
// from one picture each id below the count exists, described or not.
bool Tileset::Has(int localId) const {
    if (localId < 0) return false;
    if (collection) return tiles.count(localId) > 0;
    return localId < tileCount;
}

// Null means only that the tile has no description. In a tileset cut from one picture the tile may
// still exist, which is for Has to say.
const Tile* Tileset::Find(int localId) const {
    auto it = tiles.find(localId);
    return it == tiles.end() ? nullptr : &it->second;
}

// Takes the last tileset that starts at or before the number, which is right only while the list
// is sorted by `firstGid`. With tilesets starting at 1 and 101, number 105 is local tile 4 of the
// second. Number 0 finds none, and a number in a gap gives null even though `localId` has been
// written.
const Tileset* Map::TilesetOf(uint32_t gid, int& localId) const {
    const int64_t id = gid & ~kFlipFlags;
    const Tileset* found = nullptr;
    for (const Tileset& t : tilesets)
        if (t.firstGid <= id) found = &t;
    if (!found) return nullptr;
    localId = static_cast<int>(id - found->firstGid);
    return found->Has(localId) ? found : nullptr;
}

std::optional<Map> ParseMap(const std::string& text, const std::string& path,
                            const FileReader& read, std::string& error) {
    JsonTextError why;
    std::optional<json> parsed = ParseJsonText(text, why);
    if (!parsed) {
        error = path + ": is not valid JSON (" + why.text + ")";
        return std::nullopt;
    }
    const json& j = *parsed;
    Map map;
    map.file = path;
    // Reader keeps a message that is already there, so leftover text from an earlier call would
    // mask the real problem.
    error.clear();
    MapParser p(map, path, read, error);
    if (!p.Parse(j)) {
        // Makes sure that a failed parse leaves a message behind.
        if (error.empty()) error = path + ": cannot be read as a Tiled map";
        return std::nullopt;
    }
    return map;
}

// The text puts alpha first but the result is red, green, blue, alpha: "#80FF0000" gives 1, 0, 0
// and about 0.5. Six digits mean fully opaque. Digits may be in either case, and anything else
// gives nullopt.
std::optional<std::array<float, 4>> ParseColor(const std::string& text) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
    uint32_t v = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) return std::nullopt;
        // Eight digits of four bits fill the 32-bit value exactly, so the length check above is
        // what prevents overflow.
        v = v << 4 | static_cast<uint32_t>(d);
    }
    uint32_t a = text.size() == 9 ? v >> 24 & 0xFF : 0xFF;
    auto f = [](uint32_t b) { return static_cast<float>(b) / 255.0f; };
    return std::array<float, 4>{f(v >> 16 & 0xFF), f(v >> 8 & 0xFF), f(v & 0xFF), f(a)};
}

// Accepts both kinds of slash and removes only the last extension: "maps/cave.old.json" gives
// "cave.old". A name whose only dot is its first character, such as ".map", is kept whole.
std::string FileStem(const std::string& path) {
    auto slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    return name;
}

}  // namespace kelp::tiled
