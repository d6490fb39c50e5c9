/*
 * Converts a Tiled map into two JSON results: a scene file made of includes, overrides and
 * objects, and the resolved scene in which the overrides are already merged into the included
 * objects. ConvertMap builds one Converter, whose Run goes through its stages in a fixed order:
 * included scenes, tilesets, placing and naming objects, then converting objects, map properties,
 * camera bounds and tile layers. Names are settled before conversion because objects refer to each
 * other by name, even to ones later in the map. The stages share the converter's members; a
 * failing stage records one error text and returns false, which ends the run.
 */
#include "engine/data/tiled_converter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "engine/core/layers.h"
#include "engine/core/scene_file.h"

namespace kelp::tiled {
namespace {

using json = nlohmann::json;

constexpr double kPi = 3.14159265358979323846;
// These three names belong to objects the converter makes itself. PlaceObjects refuses map objects
// that use them, since the camera override finds its bounds by name and a second holder would make
// that ambiguous.
constexpr const char* kBoundsName = "Level Bounds";
constexpr const char* kGroundName = "Level Ground";
constexpr const char* kPlatformsName = "Level Platforms";

// Used for error texts only; quotes inside the text are not escaped.
std::string Quote(const std::string& s) {
    return "\"" + s + "\"";
}

std::string Trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n");
    // With nothing but blanks there is no last character to find either, so the substr arithmetic
    // below must not be reached.
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

/// Comma-separated items, trimmed, empty ones dropped.
std::vector<std::string> SplitList(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The test is <= and not < so that a text ending in a comma gets one more round with an empty
    // rest, which is then dropped. "a, ,b," gives a and b.
    while (start <= s.size()) {
        auto comma = s.find(',', start);
        std::string item =
            Trim(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!item.empty()) out.push_back(std::move(item));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// Nine digits at most keeps the number below the int limit, so callers can run std::stoi or
// std::stoll on it without overflow and look it up in byId_.
bool IsId(const std::string& s) {
    return !s.empty() && s.size() <= 9 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/// A list item as a number when it reads as one, else as text.
json ItemValue(const std::string& item) {
    char* end = nullptr;
    double v = std::strtod(item.c_str(), &end);
    // The whole item must be consumed: "10" and "2.5" are numbers, "10px" stays text. The isfinite
    // test keeps words such as "inf" and "nan", which strtod also accepts, as text.
    if (end && *end == '\0' && end != item.c_str() && std::isfinite(v)) {
        // Whole values become JSON integers, so "10" gives 10 and not 10.0. The 9e15 limit lies
        // below 2^53, up to which a double holds each integer exactly.
        if (v == std::trunc(v) && std::abs(v) < 9e15) return json(static_cast<int64_t>(v));
        return json(v);
    }
    return json(item);
}

// Gives four channels in the order ParseColor returns them, or null when the text does not parse
// as a colour. The property must hold a text, or get throws.
json ColorValue(const Property& p) {
    auto c = ParseColor(p.value.get<std::string>());
    return c ? json::array({(*c)[0], (*c)[1], (*c)[2], (*c)[3]}) : json();
}

/// A template name is a file under templates/: no way out of that folder.
bool PlainName(const std::string& name) {
    // Slashes inside the name are accepted, so "enemies/slime" reaches a subfolder, while a
    // leading slash, a backslash or ".." anywhere is refused. Scene names from the map's include
    // property go through the same test.
    if (name.empty() || name.size() > 200 || name.front() == '/' ||
        name.find("..") != std::string::npos)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && c != '\\' && c != 0x7F;
    });
}

/// The sprite turn and mirror of a flipped tile: rotation in degrees and the x scale (+1 or -1).
void FlipTransform(uint32_t gid, double& rotation, double& scaleX) {
    int m[2][2] = {{1, 0}, {0, 1}};
    // Multiplies from the left, so each flip acts on the result of the ones before it. The product
    // goes through r because m is still being read while it is computed.
    auto apply = [&m](const int a[2][2]) {
        int r[2][2];
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) r[i][j] = a[i][0] * m[0][j] + a[i][1] * m[1][j];
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) m[i][j] = r[i][j];
    };
    // Tiled flips the diagonal first (in y-down pixels, x and y swap), then horizontally, then
    // vertically; here in y-up space about the tile's centre.
    static const int kD[2][2] = {{0, -1}, {-1, 0}};
    static const int kH[2][2] = {{-1, 0}, {0, 1}};
    static const int kV[2][2] = {{1, 0}, {0, -1}};
    // The order of these three lines matters, as a diagonal flip followed by a horizontal one is
    // not the same as the reverse. FlipShape uses the same order, which keeps pictures and
    // collision shapes in step.
    if (gid & kFlipDiagonal) apply(kD);
    if (gid & kFlipHorizontal) apply(kH);
    if (gid & kFlipVertical) apply(kV);
    // The determinant tells a pure turn (+1) from a mirrored one (-1). Diagonal plus horizontal
    // gives {{0, 1}, {-1, 0}}, determinant 1, so a turn of -90 degrees with no mirror.
    int det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    if (det > 0) {
        rotation = std::atan2(m[1][0], m[0][0]) * 180 / kPi;
        scaleX = 1;
    } else {
        // A mirrored matrix is a turn applied after negating x, so the first column is negated
        // back before the angle is read. A vertical flip alone gives {{1, 0}, {0, -1}}: atan2(0,
        // -1) is 180 degrees with x scale -1. A diagonal flip alone gives 90 degrees with x scale
        // -1.
        rotation = std::atan2(-m[1][0], -m[0][0]) * 180 / kPi;
        scaleX = -1;
    }
    // TileLayers compares the angle with zero exactly to decide whether to write a rotation, so a
    // rounding residue must not survive.
    if (std::abs(rotation) < 1e-9) rotation = 0;
}

/// A shape in tile pixels (y down) flipped as the gid says, inside a tile of tw x th.
std::vector<Point2> FlipShape(std::vector<Point2> pts, uint32_t gid, double tw, double th) {
    // Points stay in pixels with y down, so a mirror is a subtraction from the tile size. In a 16
    // x 16 tile, (0, 4) flipped diagonally and horizontally becomes (4, 0), then (12, 0).
    for (Point2& p : pts) {
        if (gid & kFlipDiagonal) std::swap(p.x, p.y);
        if (gid & kFlipHorizontal) p.x = tw - p.x;
        if (gid & kFlipVertical) p.y = th - p.y;
    }
    return pts;
}

// (+ 0.0 turns a negative zero into a plain one.)
json Vec(double x, double y) {
    // Values are narrowed to float before they enter the JSON, so the numbers written are ones a
    // float can hold.
    return json::array({static_cast<float>(x + 0.0), static_cast<float>(y + 0.0)});
}

// Adds the name of a description and of its nested children. Repeats are kept, because RefName
// needs to know how many objects share a name. Nesting deeper than 64 levels is ignored, which
// bounds the recursion.
void CollectNames(const json& desc, std::multiset<std::string>& names, int depth = 0) {
    if (!desc.is_object() || depth > 64) return;
    if (desc.contains("name") && desc["name"].is_string())
        names.insert(desc["name"].get<std::string>());
    if (desc.contains("children") && desc["children"].is_array())
        for (const json& c : desc["children"]) CollectNames(c, names, depth + 1);
}

/// Component type names of a description's own components.
std::vector<std::string> ComponentTypes(const json& desc) {
    std::vector<std::string> out;
    // Malformed descriptions give an empty list instead of an exception, as they come from content
    // files. Components of children are not looked at.
    if (!desc.is_object() || !desc.contains("components") || !desc["components"].is_array())
        return out;
    for (const json& c : desc["components"])
        if (c.is_object() && c.contains("type") && c["type"].is_string())
            out.push_back(c["type"].get<std::string>());
    return out;
}

/// One placed map object on its way to a description.
struct Placed {
    // Object and layer point into the Map, which therefore has to outlive the conversion; the
    // template is a copy of the cached one.
    const Object* object = nullptr;
    const Layer* layer = nullptr;
    std::string type;  // template name; empty for a plain object
    json templ;        // the template with its own templates laid under it
    std::string name;
};

// Holds the state of one conversion. Run moves its results out of the members, so an instance
// serves for a single run.
class Converter {
  public:
    Converter(const Map& map, const LoadOptions& options, FieldFitter& fitter, std::string& error)
        : map_(map), opt_(options), fit_(fitter), error_(error) {}

    bool Run(json& sceneFile, json& resolved) {
        // Included scenes come first: their names count in CollectAllNames, and map properties and
        // camera bounds look for their targets among their objects.
        if (!ReadIncludes()) return false;
        // From here on later stages read tile properties without testing their types again.
        if (!CheckTilesets()) return false;
        if (!PlaceObjects()) return false;
        // Has to follow PlaceObjects, which decides the final names, and precede ConvertObject,
        // whose reference checks read the collected names.
        CollectAllNames();
        for (Placed& p : placed_)
            if (!ConvertObject(p)) return false;
        // Runs before CameraBounds, which looks at the overrides made here, and before TileLayers,
        // which adds mapSize to the scene properties that this stage starts afresh.
        if (!ConvertMapProperties()) return false;
        if (!CameraBounds()) return false;
        if (!TileLayers()) return false;

        // Generated objects (bounds, tiles, collision) are listed ahead of the map's own objects,
        // in both results.
        json own = json::array();
        for (json& o : generated_) own.push_back(std::move(o));
        for (json& o : objects_) own.push_back(std::move(o));

        json overrides = json::array();
        for (auto& [name, o] : overrides_) overrides.push_back(o);

        sceneFile = json::object();
        sceneFile["include"] = includes_;
        sceneFile["properties"] = sceneProps_;
        // Overrides go in front of the new objects. They come out sorted by object name, because
        // overrides_ is a std::map.
        sceneFile["objects"] = json::array();
        for (const json& o : overrides) sceneFile["objects"].push_back(o);
        for (const json& o : own) sceneFile["objects"].push_back(o);

        // The same as the scene file would read: included objects, overrides laid over them.
        json objects = included_;
        // Each override is laid over its target without the "override" marker, which is an
        // instruction to the scene reader and not part of an object. An override with no matching
        // object changes nothing here.
        for (const json& o : overrides) {
            json patch = o;
            patch.erase("override");
            json* target = nullptr;  // the last of that name, as scene files do
            for (json& existing : objects)
                if (existing.is_object() && existing.contains("name") &&
                    existing["name"] == o["name"])
                    target = &existing;
            if (target) *target = MergeOverTemplate(*target, patch);
        }
        for (json& o : own) objects.push_back(std::move(o));
        json props = includedProps_;
        // The map's own properties are written last and so replace included ones with the same
        // key.
        for (auto& [k, v] : sceneProps_.items()) props[k] = v;
        resolved = json{{"objects", std::move(objects)}, {"properties", std::move(props)}};
        return true;
    }

  private:
    // --- errors ---------------------------------------------------------------------------

    bool Fail(const std::string& where, const std::string& what) {
        // Only the first error is kept, so a later, less exact message cannot hide the cause. The
        // constant false result lets callers write "return Fail(...)".
        if (error_.empty())
            error_ = map_.file + ": " + (where.empty() ? what : where + ": " + what);
        return false;
    }
    static std::string ObjectWhere(const Placed& p) {
        return "layer " + Quote(p.layer->name) + ": object " + std::to_string(p.object->id);
    }

    // --- coordinates ----------------------------------------------------------------------

    /// Tiled pixels (y down from the top) to world units (one tile, y up from the bottom).
    double WX(double px) const { return px / map_.tileWidth; }
    // Turns the axis over: in a map 10 tiles high with 16 pixel tiles, py = 32 gives 10 - 2 = 8,
    // and the bottom edge at py = 160 gives 0.
    double WY(double py) const { return map_.height - py / map_.tileHeight; }

    // --- included scenes ------------------------------------------------------------------

    bool ReadIncludes() {
        // The default includes apply only while the map has no "include" property. The property
        // replaces them instead of adding to them, so an empty text includes no scene at all.
        std::vector<std::string> names = opt_.level.defaultIncludes;
        if (const Property* inc = FindProperty(map_.properties, "include")) {
            if (inc->type != "string")
                return Fail("map property \"include\"", "must be a text of scene names");
            names = SplitList(inc->value.get<std::string>());
        }
        includes_ = json::array();
        for (const std::string& name : names) {
            // The name becomes part of a file path below, so it is checked before any reading.
            if (!PlainName(name))
                return Fail("map property \"include\"", Quote(name) + " is not a scene name");
            std::string err;
            std::optional<json> scene;
            // A caller may supply its own scene reader; otherwise scenes are read from the content
            // folder. Either way a missing result is an error that carries the reader's text.
            if (opt_.readScene)
                scene = opt_.readScene(name, err);
            else
                scene = ReadSceneFile(opt_.contentDir, "scenes/" + name + ".json", err);
            if (!scene)
                return Fail("map property \"include\"", "scene " + Quote(name) + ": " + err);
            // Objects of all scenes are appended in include order, which is what makes "the last
            // of that name" in Run meaningful.
            if (scene->contains("objects") && (*scene)["objects"].is_array())
                for (json& o : (*scene)["objects"]) included_.push_back(std::move(o));
            // When two included scenes set the same property, the later scene wins.
            if (scene->contains("properties") && (*scene)["properties"].is_object())
                for (auto& [k, v] : (*scene)["properties"].items()) includedProps_[k] = v;
            includes_.push_back(name);
        }
        return true;
    }

    // --- templates ------------------------------------------------------------------------

    /// The template `name` with the templates it builds on laid under it; null when missing.
    const json* Template(const std::string& name, std::string& err) {
        auto it = templates_.find(name);
        // A null entry records an earlier failure, so a broken template is not read again on the
        // next request. The failure is then reported as a missing template.
        if (it != templates_.end()) {
            if (it->second.is_null()) err = "no template named " + Quote(name);
            return it->second.is_null() ? nullptr : &it->second;
        }
        // The slot is made before loading and stays null on each failing return below. References
        // into a std::map survive later insertions, so pointers handed out earlier remain usable.
        json& slot = templates_[name];
        json desc;
        std::string current = name;
        // Walks from the requested template towards its bases, laying what was gathered so far
        // over each new base. If A builds on B and B on C, the steps are A, A over B, then that
        // over C.
        for (int depth = 0;; ++depth) {
            // The depth limit ends chains that refer back to themselves. The name is tested on
            // each round because base names come from the template files.
            if (depth > 16 || !PlainName(current)) {
                err = "template " + Quote(name) + " builds on a template that cannot be found";
                return nullptr;
            }
            std::string path = opt_.contentDir + "/templates/" + current + ".json";
            std::optional<std::string> text =
                opt_.readFile ? opt_.readFile(path) : ReadTextFile(path);
            if (!text) {
                err = "no template named " + Quote(current) + " (" + path + ")";
                return nullptr;
            }
            // With the last argument false the parser returns a discarded value on bad input
            // instead of throwing.
            json t = json::parse(*text, nullptr, false);
            if (t.is_discarded() || !t.is_object()) {
                err = "template " + Quote(current) + " is not a JSON object description";
                return nullptr;
            }
            // A template without a name takes its file name. This is done before merging, so the
            // requested template has a name of its own to lay over its base's name.
            if (!t.contains("name")) t["name"] = current;
            // The base is taken from the file just read and not from the merged result, which
            // still holds the "template" key of an upper level.
            json base = t.value("template", json());
            desc = desc.is_null() ? t : MergeOverTemplate(t, desc);
            if (!base.is_string()) break;
            current = base.get<std::string>();
        }
        // The whole chain is already merged in, so a leftover reference would make a reader apply
        // the bases again.
        desc.erase("template");
        slot = std::move(desc);
        return &slot;
    }

    // --- tilesets -------------------------------------------------------------------------

    bool CheckTilesets() {
        // Each tile property is checked, whether or not the tile is used in the map, and an
        // unknown name is an error, so a misspelt "solid" does not pass silently.
        for (const Tileset& ts : map_.tilesets) {
            for (const auto& [id, tile] : ts.tiles) {
                std::string where = "tileset " + Quote(ts.name) + ": tile " + std::to_string(id);
                for (const Property& p : tile.properties) {
                    std::string pw = where + ": property " + Quote(p.name);
                    if (p.name == "sprite") {
                        if (p.type != "string" || p.value.get<std::string>().empty())
                            return Fail(pw, "must be a text naming a sprite");
                    } else if (p.name == "solid" || p.name == "oneWay") {
                        if (p.type != "bool") return Fail(pw, "must be a bool");
                    } else {
                        return Fail(pw,
                                    "is not a tile property (tiles take sprite, solid and oneWay)");
                    }
                }
                const Property* solid = FindProperty(tile.properties, "solid");
                const Property* oneWay = FindProperty(tile.properties, "oneWay");
                // The loop above has already established that both values are bools, which
                // get<bool> relies on.
                if (solid && oneWay && solid->value.get<bool>() && oneWay->value.get<bool>())
                    return Fail(where, "is both solid and oneWay; choose one");
            }
        }
        return true;
    }

    // Chooses the sprite name in three steps: the tile's own "sprite" property, then the stem of
    // its image in a collection tileset, then the stem of the sheet plus the local tile number.
    // With a sheet stem of "ground", tile 5 becomes "ground-5".
    std::string SpriteOf(const Tileset& ts, int local) const {
        const Tile* tile = ts.Find(local);
        if (tile)
            if (const Property* s = FindProperty(tile->properties, "sprite"))
                return s->value.get<std::string>();
        if (ts.collection && tile) return FileStem(tile->image);
        return FileStem(ts.image) + "-" + std::to_string(local);
    }

    // --- objects --------------------------------------------------------------------------

    bool PlaceObjects() {
        // Settles template and name for the objects of all layers before any object is converted,
        // and fills byId_ for references. Layer properties are checked here too, so a bad one is
        // reported even if the layer is empty.
        for (const Layer& layer : map_.layers) {
            if (layer.kind != Layer::Kind::Objects) continue;
            for (const Property& p : layer.properties)
                if (!CheckDrawProperty(p, "layer " + Quote(layer.name))) return false;
            for (const Object& o : layer.objects) {
                Placed p;
                p.object = &o;
                p.layer = &layer;
                p.type = o.type;
                // An object without a class of its own takes that of its tile, if it shows one.
                if (p.type.empty() && o.gid) {
                    int local = 0;
                    if (const Tileset* ts = map_.TilesetOf(o.gid, local))
                        if (const Tile* t = ts->Find(local)) p.type = t->type;
                }
                // The property must agree with a class set on the object itself, but it may
                // replace one that came from the tile. An empty text thus turns a classed tile
                // back into a plain tile object.
                if (const Property* t = FindProperty(o.properties, "template")) {
                    if (t->type != "string")
                        return Fail(ObjectWhere(p) + ": property \"template\"", "must be a text");
                    std::string named = t->value.get<std::string>();
                    if (!o.type.empty() && named != o.type)
                        return Fail(ObjectWhere(p) + ": property \"template\"",
                                    "names template " + Quote(named) +
                                        " but the object's class is " + Quote(o.type));
                    p.type = named;
                }
                if (!p.type.empty()) {
                    std::string err;
                    // Template is skipped for a malformed name and leaves err empty, which selects
                    // the "is not a template name" message below.
                    const json* t = PlainName(p.type) ? Template(p.type, err) : nullptr;
                    if (!t)
                        return Fail(ObjectWhere(p),
                                    err.empty() ? Quote(p.type) + " is not a template name" : err);
                    p.templ = *t;
                }
                // Unnamed objects get the template's name, or "Object", followed by the map id.
                // Object 12 without a template is "Object 12", so unnamed objects in one map stay
                // apart and can be referred to.
                if (!o.name.empty()) {
                    p.name = o.name;
                } else {
                    std::string base = p.templ.is_object() && p.templ.contains("name") &&
                                               p.templ["name"].is_string()
                                           ? p.templ["name"].get<std::string>()
                                           : std::string("Object");
                    p.name = base + " " + std::to_string(o.id);
                }
                if (p.name == kBoundsName || p.name == kGroundName || p.name == kPlatformsName)
                    return Fail(ObjectWhere(p), "the name " + Quote(p.name) +
                                                    " is kept for the level's own objects");
                // Stores the index and not a pointer, since placed_ still grows and may move its
                // elements.
                byId_[o.id] = placed_.size();
                placed_.push_back(std::move(p));
            }
        }
        return true;
    }

    // Gathers the names that references are tested against. The template's root name is left out,
    // because the placed object carries its own name instead; only the template's children keep
    // theirs.
    void CollectAllNames() {
        for (const json& o : included_) CollectNames(o, names_);
        for (const Placed& p : placed_) {
            names_.insert(p.name);
            if (p.templ.is_object() && p.templ.contains("children") &&
                p.templ["children"].is_array())
                for (const json& c : p.templ["children"]) CollectNames(c, names_);
        }
        // The generated names are added whether or not such an object is made in the end, so a
        // text reference to one of them passes NameRef.
        names_.insert(kBoundsName);
        names_.insert(kGroundName);
        names_.insert(kPlatformsName);
        // The tile objects made below, so that a map object of the same name counts as shared.
        for (const Layer& l : map_.layers) {
            // Mirrors the condition under which TileLayers makes picture objects: visible tile
            // layers with cells. The two have to change together, or the count of shared names
            // goes wrong.
            if (l.kind != Layer::Kind::Tiles || !l.visible || l.cells.empty()) continue;
            names_.insert("Tiles " + l.name);
            for (const Cell& c : l.cells) names_.insert(TileName(c));
        }
    }

    // Column and row are those of the map, with rows counted downwards. Two layers that fill the
    // same cell produce the same name, which then counts as shared.
    static std::string TileName(const Cell& c) {
        return "Tile " + std::to_string(c.col) + "," + std::to_string(c.row);
    }

    /// The scene name of map object `id`, which must exist and be the only one so named.
    bool RefName(int64_t id, const std::string& where, std::string& out) {
        auto it = byId_.find(static_cast<int>(id));
        // The range test matters because the lookup narrows the id to int: 4294967297 would
        // otherwise be found as object 1.
        if (id <= 0 || id > INT32_MAX || it == byId_.end())
            return Fail(where,
                        "refers to object " + std::to_string(id) + ", which is not in the map");
        out = placed_[it->second].name;
        // References are written as names, so a name held by more than one object could lead to
        // the wrong one and is refused. Only objects that are referred to need a name of their
        // own.
        if (names_.count(out) > 1)
            return Fail(where, "refers to object " + std::to_string(id) + " (" + Quote(out) +
                                   "), but " + std::to_string(names_.count(out)) +
                                   " objects have that name; give it a name of its own");
        return true;
    }

    /// An object name or path ("Parent/Child") that must lead somewhere.
    bool NameRef(const std::string& path, const std::string& where) {
        // Only the part before the first slash is checked: for "Door/Handle" an object named
        // "Door" must exist, while "Handle" is left unchecked. Unlike RefName, this accepts a name
        // that several objects share.
        std::string head = path.substr(0, path.find('/'));
        if (names_.count(head) == 0)
            return Fail(where, "no object is named " + Quote(head) +
                                   " in the map or the scenes it includes");
        return true;
    }

    /// The forms the property may take in `type.field`, most likely first.
    bool Candidates(const Property& p, const std::string& target, bool refs,
                    const std::string& where, std::vector<json>& out) {
        // Produces several possible JSON forms, because at this point it is not known whether the
        // field holds one value or a list. FieldFitter::Fit chooses among them, or reports why
        // none suits.
        if (p.type == "object") {
            if (!refs)
                return Fail(where,
                            "is an object reference, but " + target + " does not refer to objects");
            int64_t id = p.value.get<int64_t>();
            // Id 0 is an unset reference, offered as null for a single reference and as an empty
            // list for a list.
            if (id == 0) {
                out = {json(), json::array()};
                return true;
            }
            std::string name;
            if (!RefName(id, where, name)) return false;
            out = {json(name), json::array({name})};
            return true;
        }
        if (refs) {
            if (p.type != "string")
                return Fail(
                    where,
                    target + " refers to objects; use an object property or a text of object ids");
            json names = json::array();
            // Items made of digits are read as object ids and the rest as names or paths. With
            // object 12 named "Key", the text "12, Door" gives the list "Key", "Door". An object
            // whose name is just digits can therefore not be named here; its id has to be used.
            for (const std::string& item : SplitList(p.value.get<std::string>())) {
                std::string name = item;
                if (IsId(item)) {
                    if (!RefName(std::stoll(item), where, name)) return false;
                } else if (!NameRef(item, where)) {
                    return false;
                }
                names.push_back(name);
            }
            // One name may fill a single reference or a list, so both forms are offered. Two or
            // more can only be a list.
            if (names.empty())
                out = {json(), json::array()};
            else if (names.size() == 1)
                out = {names[0], names};
            else
                out = {names};
            return true;
        }
        out.clear();
        if (p.type == "color") {
            out.push_back(ColorValue(p));
        } else if (p.type == "file") {
            out.push_back(FileStem(p.value.get<std::string>()));
        } else if (p.type == "string") {
            const std::string& s = p.value.get<std::string>();
            // The untouched text is offered ahead of the split form, so a text that merely
            // contains a comma can still be used whole.
            out.push_back(s);
            // "10, 2" fills a vector, "Layer A, Layer B" a layer mask, "a, b" a list.
            json items = json::array();
            // "10, 2" also yields the list [10, 2] and "Slime" the list ["Slime"]. An empty text,
            // or one with nothing but commas, yields no list form.
            if (s.find(',') != std::string::npos)
                for (const std::string& item : SplitList(s)) items.push_back(ItemValue(item));
            else if (!s.empty())
                items.push_back(s);
            if (!items.empty()) out.push_back(std::move(items));
        } else {
            out.push_back(p.value);
        }
        return true;
    }

    /// A list element from one of several "field[i]" properties.
    bool ElementValue(const Property& p, bool refs, const std::string& where, json& out) {
        // Gives a single value, with no alternative forms: ApplyProperties puts the elements
        // together and fits the list as a whole. Id 0 becomes null and still takes up its place in
        // the list.
        if (p.type == "object") {
            int64_t id = p.value.get<int64_t>();
            if (id == 0) {
                out = json();
                return true;
            }
            std::string name;
            if (!RefName(id, where, name)) return false;
            out = name;
            return true;
        }
        if (refs) {
            if (p.type != "string")
                return Fail(where, "a list of references takes object properties");
            std::string item = Trim(p.value.get<std::string>());
            // Follows the same rule as Candidates: digits are an id that must lead to a uniquely
            // named object, other text is a name or path.
            if (IsId(item)) {
                std::string name;
                if (!RefName(std::stoll(item), where, name)) return false;
                out = name;
            } else {
                if (!NameRef(item, where)) return false;
                out = item;
            }
            return true;
        }
        if (p.type == "color")
            out = ColorValue(p);
        else if (p.type == "file")
            out = FileStem(p.value.get<std::string>());
        else
            out = p.value;
        return true;
    }

    /// "Type.field[3]" -> Type, field, 3 (type empty and index -1 when absent).
    static bool SplitKey(const std::string& key, std::string& type, std::string& field,
                         int& index) {
        std::string rest = key;
        index = -1;
        // Splits from the right. In "Mover.path[2]" the index 2 is cut off first, then the dot
        // separates "Mover" from "path". An index needs one to five digits, so "path[]" and
        // "path[-1]" are refused.
        if (!rest.empty() && rest.back() == ']') {
            auto open = rest.rfind('[');
            if (open == std::string::npos) return false;
            std::string digits = rest.substr(open + 1, rest.size() - open - 2);
            if (!IsId(digits) || digits.size() > 5) return false;
            index = std::stoi(digits);
            rest = rest.substr(0, open);
        }
        auto dot = rest.find('.');
        if (dot == std::string::npos) {
            type.clear();
            field = rest;
        } else {
            type = rest.substr(0, dot);
            field = rest.substr(dot + 1);
            // One dot at most, with text on both sides of it. A key such as "[3]" fails in the
            // last line because no field is left.
            if (type.empty() || field.find('.') != std::string::npos) return false;
        }
        return !field.empty();
    }

    /// Component fields set by properties, grouped by component type in first-seen order.
    struct FieldSets {
        // The map sorts by type name, so this list is what preserves the order in which components
        // were first set. New types must be added through Of, which keeps the two in step.
        std::vector<std::string> order;
        std::map<std::string, json> fields;
        json& Of(const std::string& type) {
            if (!fields.count(type)) {
                order.push_back(type);
                fields[type] = json::object();
            }
            return fields[type];
        }
    };

    /// Finds the component a property key names among `types` (the object's components).
    /// `added` collects types the key brings in that the object lacks.
    bool Target(const std::string& compName, const std::string& field,
                const std::vector<std::string>& types, bool mayAdd, const std::string& owner,
                const std::string& where, const ComponentType*& out) {
        // A key with a component name needs no search. With mayAdd the type may be one the object
        // lacks; `types` itself is not changed, and ConvertObject later appends such components
        // from the field sets.
        if (!compName.empty()) {
            const ComponentType* t = fit_.Type(compName);
            if (!t) return Fail(where, Quote(compName) + " is not a component type");
            if (!mayAdd && std::find(types.begin(), types.end(), compName) == types.end())
                return Fail(where, owner + " has no " + compName);
            if (!t->FindField(field))
                return Fail(where, compName + " has no field " + Quote(field));
            out = t;
            return true;
        }
        const ComponentType* found = nullptr;
        // A bare field name is searched in the object's components and must fit exactly one type,
        // or the author has to write Component.field. A type listed twice is no conflict, because
        // the same ComponentType is found both times.
        for (const std::string& tn : types) {
            const ComponentType* t = fit_.Type(tn);
            if (!t || !t->FindField(field)) continue;
            if (found && found != t)
                return Fail(where, "both " + found->name + " and " + t->name + " have a field " +
                                       Quote(field) + "; write " + found->name + "." + field +
                                       " or " + t->name + "." + field);
            found = t;
        }
        if (!found) return Fail(where, "no component of " + owner + " has a field " + Quote(field));
        out = found;
        return true;
    }

    /// Sets component fields from `props`, each read by its key in `keys` ("field",
    /// "Component.field", "field[2]"); `where` leads the place named in errors.
    bool ApplyProperties(const std::vector<const Property*>& props,
                         const std::vector<std::string>& keys,
                         const std::vector<std::string>& types, bool mayAdd,
                         const std::string& owner, const std::string& where, FieldSets& sets) {
        struct Elements {
            const ComponentType* type;
            std::string field;
            std::map<int, json> items;
            std::string where;
        };
        std::map<std::string, Elements> lists;
        // Whole fields are fitted and stored at once, while elements such as "path[0]" are only
        // gathered in `lists`, since their list is complete only after the last property. `keys`
        // runs parallel to `props` and must be as long.
        for (std::size_t i = 0; i < props.size(); ++i) {
            const Property& p = *props[i];
            std::string pw = where + "property " + Quote(p.name);
            std::string compName, field;
            int index = -1;
            if (!SplitKey(keys[i], compName, field, index))
                return Fail(pw, "is not a field name (write field, Component.field or field[0])");
            const ComponentType* t = nullptr;
            if (!Target(compName, field, types, mayAdd, owner, pw, t)) return false;
            const bool refs = fit_.HoldsReferences(*t, field);
            const std::string target = t->name + "." + field;
            if (index >= 0) {
                // Grouped by the full "Component.field" name, so "path[0]" and "Mover.path[1]" end
                // up in the same list if both lead to Mover.
                Elements& e = lists[target];
                e.type = t;
                e.field = field;
                e.where = pw;
                json v;
                if (!ElementValue(p, refs, pw, v)) return false;
                e.items[index] = std::move(v);
                continue;
            }
            // The same field can be reached by two keys, "speed" and "Mover.speed", so the test is
            // made on the resolved target and not on the property name.
            if (sets.fields.count(t->name) && sets.fields[t->name].contains(field))
                return Fail(pw, target + " is set twice");
            std::vector<json> candidates;
            if (!Candidates(p, target, refs, pw, candidates)) return false;
            std::string err;
            std::optional<json> v = fit_.Fit(*t, field, candidates, err);
            if (!v) return Fail(pw, target + ": " + err);
            sets.Of(t->name)[field] = std::move(*v);
        }
        for (auto& [key, e] : lists) {
            json list = json::array();
            int expect = 0;
            // The items are sorted by index, so a single pass finds gaps. With indices 0 and 2 the
            // second round has i = 2 but expects 1, and the error says that element 1 is missing.
            // A list must start at 0.
            for (auto& [i, v] : e.items) {
                if (i != expect)
                    return Fail(e.where, key + "[" + std::to_string(expect) + "] is missing");
                list.push_back(std::move(v));
                ++expect;
            }
            // Can only be tested after the first loop, as the whole value may come before or after
            // the elements in the property order.
            if (sets.fields.count(e.type->name) && sets.fields[e.type->name].contains(e.field))
                return Fail(e.where, key + " is set both whole and by elements");
            std::string err;
            std::optional<json> v = fit_.Fit(*e.type, e.field, {list}, err);
            if (!v) return Fail(e.where, key + ": " + err);
            sets.Of(e.type->name)[e.field] = std::move(*v);
        }
        return true;
    }

    /// A sorting layer name from content/render/sorting_layers.json (any name when the content
    /// has no such list).
    bool CheckSortingLayer(const Property& p, const std::string& pw) {
        if (p.type != "string") return Fail(pw, "must be a text naming a sorting layer");
        // The list is read on first use and once per conversion. The flag is set before reading,
        // so missing or unreadable content is not tried again; the set then stays empty and
        // accepts each name.
        if (!sortingLayersRead_) {
            sortingLayersRead_ = true;
            std::string path = opt_.contentDir + "/render/sorting_layers.json";
            std::optional<std::string> text =
                opt_.readFile ? opt_.readFile(path) : ReadTextFile(path);
            json j = text ? json::parse(*text, nullptr, false) : json();
            if (j.is_object() && j.contains("layers") && j["layers"].is_array())
                for (const json& n : j["layers"])
                    if (n.is_string()) sortingLayers_.insert(n.get<std::string>());
        }
        const std::string& name = p.value.get<std::string>();
        if (!sortingLayers_.empty() && !sortingLayers_.count(name)) {
            std::string known;
            for (const std::string& n : sortingLayers_) known += (known.empty() ? "" : ", ") + n;
            return Fail(pw, Quote(name) + " is not a sorting layer (" + known + ")");
        }
        return true;
    }

    // Object layers take only these two properties. They supply the sprite fields of plain tile
    // objects, as ConvertObject shows.
    bool CheckDrawProperty(const Property& p, const std::string& where) {
        std::string pw = where + ": property " + Quote(p.name);
        if (p.name == "sortingLayer") {
            if (!CheckSortingLayer(p, pw)) return false;
        } else if (p.name == "sortingOrder") {
            if (p.type != "int") return Fail(pw, "must be an int");
        } else {
            return Fail(
                pw, "is not a property of object layers (they take sortingLayer and sortingOrder)");
        }
        return true;
    }

    // Falls back without an error on a missing or wrongly typed value. Wrong types are reported by
    // the layer checks, which run before these values are used.
    static std::string TextProperty(const Properties& props, const char* name,
                                    const std::string& fallback) {
        const Property* p = FindProperty(props, name);
        return p && p->value.is_string() ? p->value.get<std::string>() : fallback;
    }
    static int64_t IntProperty(const Properties& props, const char* name, int64_t fallback) {
        const Property* p = FindProperty(props, name);
        return p && p->value.is_number() ? static_cast<int64_t>(p->value.get<double>()) : fallback;
    }

    // Layer opacity is multiplied into the alpha of the tint. With opacity 0.5 and no tint the
    // result is [1, 1, 1, 0.5]. Plain opaque white gives null, and callers then leave the colour
    // field out.
    static json DrawColor(const Layer& layer) {
        std::array<float, 4> c{1, 1, 1, 1};
        if (layer.tint) c = *layer.tint;
        c[3] *= static_cast<float>(layer.opacity);
        if (c == std::array<float, 4>{1, 1, 1, 1}) return json();
        return json::array({c[0], c[1], c[2], c[3]});
    }

    // Writes one description holding only what differs from the template: name, position, turn,
    // scale, and the components whose fields the map sets or adds.
    bool ConvertObject(Placed& p) {
        const Object& o = *p.object;
        const std::string where = ObjectWhere(p) + ": ";
        json desc = json::object();
        if (!p.type.empty()) desc["template"] = p.type;
        desc["name"] = p.name;

        // The object's point: a point itself, the middle of the bottom edge of boxes and tiles.
        double dx = 0, dy = 0;
        // Boxes start at their top-left corner, so the way to the bottom middle is half the width
        // and the full height. Tile objects start at the bottom-left corner and need only half the
        // width.
        if (o.kind == "rectangle" || o.kind == "ellipse" || o.kind == "text") {
            dx = o.width / 2;
            dy = o.height;
        } else if (o.kind == "tile") {
            dx = o.width / 2;
        }
        double r = o.rotation * kPi / 180;
        // The way from corner to bottom middle turns with the object about its corner. Unrotated,
        // a 32 x 16 rectangle at (32, 48) gives (48, 64); with 16 pixel tiles and a map 10 tiles
        // high, that is (3, 6) in the world.
        double px = o.x + dx * std::cos(r) - dy * std::sin(r) + p.layer->offsetX;
        double py = o.y + dx * std::sin(r) + dy * std::cos(r) + p.layer->offsetY;
        desc["position"] = Vec(WX(px), WY(py));
        // The sign changes with the y axis: a clockwise turn in pixels that point down is a
        // negative angle with y up.
        double rotation = -o.rotation;
        double scaleX = 1, scaleY = 1;
        if (o.kind == "tile") {
            double flipTurn = 0;
            // Applies to tile objects with a template as well; the stretch to the object's size
            // further down is only for plain ones.
            FlipTransform(o.gid, flipTurn, scaleX);
            rotation += flipTurn;
        }

        std::vector<std::string> types = ComponentTypes(p.templ);
        static const std::set<std::string> kReserved{"template", "tag", "layer", "active",
                                                     "components"};
        // Field properties are set aside and applied after the loop, so the "components" property
        // can add types before a bare field name is looked up, whatever the order of the
        // properties.
        std::vector<const Property*> fieldProps;
        std::vector<std::string> keys;
        for (const Property& prop : o.properties) {
            // Reserved names belong to the object itself. "template" has been dealt with in
            // PlaceObjects, the others are handled below.
            if (!kReserved.count(prop.name)) {
                fieldProps.push_back(&prop);
                keys.push_back(prop.name);
            }
            std::string pw = where + "property " + Quote(prop.name);
            if (prop.name == "tag") {
                if (prop.type != "string") return Fail(pw, "must be a text");
                desc["tag"] = prop.value;
            } else if (prop.name == "layer") {
                if (prop.type != "string" || !Layers::Index(prop.value.get<std::string>()))
                    return Fail(pw, "must name an object layer (" + LayerList() + ")");
                desc["layer"] = prop.value;
            } else if (prop.name == "active") {
                if (prop.type != "bool") return Fail(pw, "must be a bool");
                desc["active"] = prop.value;
            } else if (prop.name == "components") {
                if (prop.type != "string")
                    return Fail(pw, "must be a text of component type names");
                for (const std::string& tn : SplitList(prop.value.get<std::string>())) {
                    if (!fit_.Type(tn)) return Fail(pw, Quote(tn) + " is not a component type");
                    // Types the template already has are skipped, so naming one of them adds no
                    // second component.
                    if (std::find(types.begin(), types.end(), tn) == types.end())
                        types.push_back(tn);
                }
            }
        }

        // A plain tile object is a picture of its tile.
        FieldSets sets;
        if (p.type.empty() && o.kind == "tile") {
            int local = 0;
            const Tileset* ts = map_.TilesetOf(o.gid, local);
            // The sprite fields are filled before ApplyProperties runs, so an object property that
            // sets one of them again is reported as set twice.
            json& sr = sets.Of("SpriteRenderer");
            sr["sprite"] = SpriteOf(*ts, local);
            sr["sortingLayer"] = TextProperty(p.layer->properties, "sortingLayer", "Default");
            sr["sortingOrder"] = IntProperty(p.layer->properties, "sortingOrder", 0);
            json color = DrawColor(*p.layer);
            if (!color.is_null()) sr["color"] = color;
            const Tile* t = ts->Find(local);
            // The natural size is the tile's own image if it has one, else the tileset's tile
            // size. A 16 pixel tile drawn 32 wide gets x scale 2, or -2 when mirrored, because the
            // factor multiplies the flip's sign.
            double iw = t && t->imageWidth > 0 ? t->imageWidth : ts->tileWidth;
            double ih = t && t->imageHeight > 0 ? t->imageHeight : ts->tileHeight;
            if (o.width > 0 && iw > 0) scaleX *= o.width / iw;
            if (o.height > 0 && ih > 0) scaleY *= o.height / ih;
            // Adding the type here lets a bare field name on a plain tile object reach its
            // SpriteRenderer.
            if (std::find(types.begin(), types.end(), "SpriteRenderer") == types.end())
                types.push_back("SpriteRenderer");
        }
        if (std::abs(rotation) > 1e-9) desc["rotation"] = static_cast<float>(rotation);
        if (scaleX != 1 || scaleY != 1) desc["scale"] = Vec(scaleX, scaleY);

        const std::string owner = p.type.empty()
                                      ? "a plain object (name its components: Component.field)"
                                      : "template " + Quote(p.type);
        if (!ApplyProperties(fieldProps, keys, types, /*mayAdd=*/true, owner, where, sets))
            return false;

        std::vector<std::string> templTypes = ComponentTypes(p.templ);
        json comps = json::array();
        for (const std::string& tn : types) {
            bool inTemplate =
                std::find(templTypes.begin(), templTypes.end(), tn) != templTypes.end();
            bool hasFields = sets.fields.count(tn) > 0;
            // A component of the template without new fields is left out, as the template brings
            // it anyway. One added by "components" is written even without fields, or it would be
            // lost.
            if (inTemplate && !hasFields) continue;
            json c{{"type", tn}};
            if (hasFields) c["fields"] = sets.fields[tn];
            comps.push_back(std::move(c));
        }
        // Component types that came in only through a "Component.field" key follow at the end, in
        // the order they were first set.
        for (const std::string& tn : sets.order)
            if (std::find(types.begin(), types.end(), tn) == types.end())
                comps.push_back(json{{"type", tn}, {"fields", sets.fields[tn]}});
        if (!comps.empty()) desc["components"] = std::move(comps);
        objects_.push_back(std::move(desc));
        return true;
    }

    // --- map properties -------------------------------------------------------------------

    /// The included object carrying a component of `type`.
    bool IncludedWith(const std::string& type, const std::string& where, std::string& name) {
        std::vector<std::string> found;
        for (const json& o : included_) {
            // Works on a copy merged with its template, so a component that only the template
            // brings counts too. If the template cannot be loaded, the object's own description is
            // used alone.
            json resolved = o;
            if (o.is_object() && o.contains("template") && o["template"].is_string()) {
                std::string err;
                if (const json* t = Template(o["template"].get<std::string>(), err))
                    resolved = MergeOverTemplate(*t, o);
            }
            std::vector<std::string> types = ComponentTypes(resolved);
            if (std::find(types.begin(), types.end(), type) != types.end() &&
                resolved.contains("name") && resolved["name"].is_string())
                found.push_back(resolved["name"].get<std::string>());
        }
        // The map property names a component and not an object, so exactly one included object
        // must carry it; none or several leave the target open and are errors.
        if (found.empty()) return Fail(where, "no object of the included scenes has a " + type);
        if (found.size() > 1)
            return Fail(where, "several objects of the included scenes have a " + type + " (" +
                                   Quote(found[0]) + ", " + Quote(found[1]) + ")");
        name = found[0];
        return true;
    }

    // Collects changes in one override per object and one entry per component type. A second call
    // for the same component adds its fields to the first and replaces those of equal name.
    void AddOverride(const std::string& object, const std::string& type, const json& fields) {
        json& o = overrides_[object];
        if (o.is_null())
            o = json{{"name", object}, {"override", true}, {"components", json::array()}};
        for (json& c : o["components"])
            if (c["type"] == type) {
                for (auto& [k, v] : fields.items()) c["fields"][k] = v;
                return;
            }
        o["components"].push_back(json{{"type", type}, {"fields", fields}});
    }

    // The value as it goes into the scene properties, without fitting it to a component field. An
    // object reference becomes the object's name, or null if the id is not in the map.
    json PlainValue(const Property& p) {
        if (p.type == "color") return ColorValue(p);
        if (p.type == "file") return FileStem(p.value.get<std::string>());
        if (p.type == "object") {
            auto it = byId_.find(static_cast<int>(p.value.get<int64_t>()));
            return it == byId_.end() ? json() : json(placed_[it->second].name);
        }
        return p.value;
    }

    /// The plain names a map property may have, as errors list them.
    std::string LevelValueList() const {
        std::string out;
        auto add = [&out](const std::string& n) { out += (out.empty() ? "" : ", ") + n; };
        for (const LevelField& f : opt_.level.fields) add(f.property);
        for (const std::string& n : opt_.level.numbers) add(n);
        if (BoundsBound()) add("cameraBounds");
        add("include");
        add("description");
        return out + ", or Component.field";
    }

    static std::string LayerList() {
        std::string out;
        for (const std::string& n : Layers::Defined()) out += (out.empty() ? "" : ", ") + n;
        return out.empty() ? "none are defined" : out;
    }

    // Both names are needed to tie camera bounds to a component. Without them CameraBounds does
    // nothing and "cameraBounds" loses its special meaning among the map properties.
    bool BoundsBound() const {
        return !opt_.level.boundsComponent.empty() && !opt_.level.boundsField.empty();
    }

    // Null means the name is not bound and has to be read as Component.field.
    const LevelField* BoundField(const std::string& name) const {
        for (const LevelField& f : opt_.level.fields)
            if (f.property == name) return &f;
        return nullptr;
    }

    bool IsNumber(const std::string& name) const {
        const auto& n = opt_.level.numbers;
        return std::find(n.begin(), n.end(), name) != n.end();
    }

    bool ConvertMapProperties() {
        // Plain names for the values every level sets, as the game binds them; anything else as
        // Component.field.
        sceneProps_ = json::object();
        // Component -> the map properties that set its fields, with their keys.
        std::map<std::string, std::pair<std::vector<const Property*>, std::vector<std::string>>>
            byType;
        for (const Property& p : map_.properties) {
            std::string pw = "map property " + Quote(p.name);
            if (p.name == "description") {
                if (p.type != "string") return Fail(pw, "must be a text");
            } else if (p.name == "cameraBounds" && BoundsBound()) {
                if (p.type != "object")
                    return Fail(pw, "must be an object property pointing at a rectangle");
                // Neither this property nor "include" is copied to the scene properties. The
                // others that pass their checks are, under the name used in the map.
                continue;  // see CameraBounds
            } else if (p.name == "include") {
                continue;
            } else if (IsNumber(p.name)) {
                if (p.type != "int" || p.value.get<double>() < 1)
                    return Fail(pw, "must be an int from 1");
            } else {
                std::string type, field;
                int index = -1;
                const LevelField* bound = BoundField(p.name);
                if (bound) {
                    type = bound->component;
                    field = bound->field;
                } else if (!SplitKey(p.name, type, field, index) || type.empty()) {
                    return Fail(pw, "is not a level value (" + LevelValueList() + ")");
                }
                auto& [props, keys] = byType[type];
                props.push_back(&p);
                // A bound name is replaced by its full key, so ApplyProperties treats it like one
                // written out as Component.field. Errors still show the name from the map.
                keys.push_back(bound ? type + "." + field : p.name);
            }
            sceneProps_[p.name] = PlainValue(p);
        }
        // All properties of one component are applied together, which allows lists given by
        // elements and finds fields set twice under a bound and a full name.
        for (auto& [type, entry] : byType) {
            const std::string where = "map property " + Quote(entry.first.front()->name);
            if (!fit_.Type(type)) return Fail(where, Quote(type) + " is not a component type");
            std::string object;
            if (!IncludedWith(type, where, object)) return false;
            FieldSets sets;
            // Adding is off: a map property may only change a component that the included object
            // has.
            if (!ApplyProperties(entry.first, entry.second, {type}, false, Quote(object), "map ",
                                 sets))
                return false;
            AddOverride(object, type, sets.Of(type));
        }
        return true;
    }

    // --- camera bounds --------------------------------------------------------------------

    bool CameraBounds() {
        // Takes its rectangle from the "cameraBounds" object, else from the filled cells of an
        // infinite map, else from the map's full size, and makes a trigger box of it that the
        // camera component refers to by name.
        if (!BoundsBound()) return true;
        const std::string& follower = opt_.level.boundsComponent;
        const std::string& boundsField = opt_.level.boundsField;
        std::string camera;
        bool hasCamera = false;
        for (const json& o : included_) {
            std::vector<std::string> types = ComponentTypes(o);
            if (std::find(types.begin(), types.end(), follower) != types.end() &&
                o.contains("name") && o["name"].is_string()) {
                camera = o["name"].get<std::string>();
                hasCamera = true;
                break;
            }
        }
        // In world units a tile is 1 x 1, so a finite map spans 0 to width and 0 to height.
        double x0 = 0, y0 = 0, x1 = map_.width, y1 = map_.height;
        if (const Property* b = FindProperty(map_.properties, "cameraBounds")) {
            const std::string where = "map property \"cameraBounds\"";
            auto it = byId_.find(static_cast<int>(b->value.get<int64_t>()));
            if (it == byId_.end())
                return Fail(where, "refers to object " + std::to_string(b->value.get<int64_t>()) +
                                       ", which is not in the map");
            const Placed& p = placed_[it->second];
            const Object& o = *p.object;
            if (o.kind != "rectangle" || !(o.width > 0 && o.height > 0) || o.rotation != 0)
                return Fail(where,
                            "object " + std::to_string(o.id) + " must be an unrotated rectangle");
            x0 = WX(o.x + p.layer->offsetX);
            x1 = WX(o.x + o.width + p.layer->offsetX);
            // The lower world edge comes from the larger pixel y. In a map 10 tiles high with 16
            // pixel tiles, a rectangle at y = 32 with height 64 spans from 10 - 6 = 4 to 10 - 2 =
            // 8.
            y0 = WY(o.y + o.height + p.layer->offsetY);
            y1 = WY(o.y + p.layer->offsetY);
        } else if (map_.infinite) {
            bool any = false;
            // Joins the boxes of all cells, each one unit wide and high, shifted by the offset of
            // its layer. Cells of hidden layers count as well. Without any cell there is nothing
            // to enclose and no bounds are made.
            for (const Layer& l : map_.layers)
                for (const Cell& c : l.cells) {
                    double cx0 = WX(c.col * map_.tileWidth + l.offsetX), cx1 = cx0 + 1;
                    double cy1 = WY(c.row * map_.tileHeight + l.offsetY), cy0 = cy1 - 1;
                    if (!any) {
                        x0 = cx0, x1 = cx1, y0 = cy0, y1 = cy1;
                        any = true;
                    }
                    x0 = std::min(x0, cx0), x1 = std::max(x1, cx1), y0 = std::min(y0, cy0),
                    y1 = std::max(y1, cy1);
                }
            if (!any) return true;
        }
        // Comes after the checks, so a bad "cameraBounds" property is reported even when no
        // included object follows the level bounds.
        if (!hasCamera) return true;
        json bounds{{"name", kBoundsName}};
        if (!opt_.level.boundsLayer.empty()) bounds["layer"] = opt_.level.boundsLayer;
        // The object sits in the middle of the rectangle and the collider has its full size.
        bounds["position"] = Vec((x0 + x1) / 2, (y0 + y1) / 2);
        bounds["components"] =
            json::array({json{{"type", "BoxCollider2D"},
                              {"fields", {{"size", Vec(x1 - x0, y1 - y0)}, {"isTrigger", true}}}}});
        generated_.push_back(std::move(bounds));
        // Bounds the map sets itself win.
        json& o = overrides_[camera];
        bool set = false;
        if (o.is_object())
            for (json& c : o["components"])
                if (c["type"] == follower && c["fields"].contains(boundsField)) set = true;
        if (!set) AddOverride(camera, follower, json{{boundsField, kBoundsName}});
        return true;
    }

    // --- tile layers ----------------------------------------------------------------------

    struct CollisionCell {
        std::vector<Point2> shape;  // cell units, y up; empty: the whole cell
        std::string layer;
    };
    struct CollisionGroup {
        // Keyed by column and row counted upwards, so a cell filled by several layers has one
        // entry and the order of the cells does not depend on the layers.
        std::map<std::pair<int, int>, CollisionCell> cells;
        std::vector<Span> oneWay;
    };

    bool TileLayers() {
        // Layers with the same pixel offset share a group, so their solid cells can merge into
        // common outlines. Layers with different offsets do not lie on the same grid and get
        // collision objects of their own.
        std::map<std::pair<double, double>, CollisionGroup> groups;
        for (const Layer& layer : map_.layers) {
            if (layer.kind != Layer::Kind::Tiles) continue;
            const std::string lw = "layer " + Quote(layer.name);
            bool collision = true;
            for (const Property& p : layer.properties) {
                std::string pw = lw + ": property " + Quote(p.name);
                if (p.name == "collision") {
                    if (p.type != "bool") return Fail(pw, "must be a bool");
                    collision = p.value.get<bool>();
                } else if (p.name == "sortingLayer") {
                    if (!CheckSortingLayer(p, pw)) return false;
                } else if (p.name == "sortingOrder") {
                    if (p.type != "int") return Fail(pw, "must be an int");
                } else {
                    return Fail(pw,
                                "is not a property of tile layers (they take sortingLayer, "
                                "sortingOrder and collision)");
                }
            }
            const std::string sortingLayer =
                TextProperty(layer.properties, "sortingLayer", "Default");
            const int64_t sortingOrder = IntProperty(layer.properties, "sortingOrder", 0);
            const json color = DrawColor(layer);
            json children = json::array();
            CollisionGroup& group = groups[{layer.offsetX, layer.offsetY}];

            for (const Cell& cell : layer.cells) {
                int local = 0;
                const Tileset* ts = map_.TilesetOf(cell.gid, local);
                const Tile* tile = ts->Find(local);
                // Tiles of a collection have individual image sizes; those of a sheet share the
                // tileset's size.
                const double tw = ts->collection && tile && tile->imageWidth > 0 ? tile->imageWidth
                                                                                 : ts->tileWidth;
                const double th = ts->collection && tile && tile->imageHeight > 0
                                      ? tile->imageHeight
                                      : ts->tileHeight;
                const std::string cw =
                    lw + ": cell " + std::to_string(cell.col) + ", " + std::to_string(cell.row);

                if (layer.visible) {
                    // Tiled draws a tile from the bottom-left corner of its cell.
                    double px =
                        static_cast<double>(cell.col) * map_.tileWidth + tw / 2 + layer.offsetX;
                    // Gives the centre of the picture, measured up from the bottom of the cell. A
                    // 16 x 32 tile in column 2, row 3 has its centre at pixel (40, 48); with 16
                    // pixel tiles and a height of 10 that is (2.5, 7).
                    double py = static_cast<double>(cell.row + 1) * map_.tileHeight - th / 2 +
                                layer.offsetY;
                    json fields{{"sprite", SpriteOf(*ts, local)},
                                {"sortingLayer", sortingLayer},
                                {"sortingOrder", sortingOrder}};
                    if (!color.is_null()) fields["color"] = color;
                    json t{{"name", TileName(cell)},
                           {"position", Vec(WX(px), WY(py))},
                           {"components", json::array({json{{"type", "SpriteRenderer"},
                                                            {"fields", std::move(fields)}}})}};
                    if (cell.gid & kFlipFlags) {
                        double turn = 0, sx = 1;
                        FlipTransform(cell.gid, turn, sx);
                        if (turn != 0) t["rotation"] = static_cast<float>(turn);
                        if (sx != 1) t["scale"] = Vec(sx, 1);
                    }
                    children.push_back(std::move(t));
                }

                // Visibility is not asked here, so a hidden layer still collides unless its
                // "collision" property is false. A tile without an entry in the tileset has
                // neither shape nor properties and does not collide.
                if (!collision || !tile) continue;
                const Property* solidP = FindProperty(tile->properties, "solid");
                const Property* oneWayP = FindProperty(tile->properties, "oneWay");
                bool oneWay = oneWayP && oneWayP->value.get<bool>();
                // An explicit "solid" decides, even false on a tile with a shape. Without it, a
                // tile with a shape is solid unless it is one way.
                bool solid = solidP ? solidP->value.get<bool>() : (!tile->shape.empty() && !oneWay);
                if (!solid && !oneWay) continue;
                // Shapes are scaled to one cell and merged on the cell grid, which only works out
                // if tile and cell have the same size.
                if (tw != map_.tileWidth || th != map_.tileHeight)
                    return Fail(cw, "a colliding tile must be the size of the map's cells (" +
                                        std::to_string(map_.tileWidth) + " x " +
                                        std::to_string(map_.tileHeight) + " pixels)");
                std::vector<Point2> shape;
                if (!tile->shape.empty()) {
                    for (const Point2& q : FlipShape(tile->shape, cell.gid, tw, th))
                        shape.push_back({q.x / tw, 1 - q.y / th});
                }
                // Row counted upwards, so that cell (col, up) covers world [col, col+1] x [up,
                // up+1].
                const int up = map_.height - 1 - cell.row;
                if (oneWay) {
                    // A one-way tile is reduced to a level line at the highest point of its shape,
                    // as wide as the shape. Without a shape it is the top edge of the cell: column
                    // 3, up 5 gives x from 3 to 4 at y = 6.
                    double top = 1, left = 0, right = 1;
                    if (!shape.empty()) {
                        top = -INFINITY, left = INFINITY, right = -INFINITY;
                        for (const Point2& q : shape) {
                            top = std::max(top, q.y);
                            left = std::min(left, q.x);
                            right = std::max(right, q.x);
                        }
                    }
                    group.oneWay.push_back({cell.col + left, cell.col + right, up + top});
                    continue;
                }
                // try_emplace leaves an existing entry alone, so the first layer to fill a cell
                // sets its shape and is the one named in a conflict.
                auto [it, fresh] =
                    group.cells.try_emplace({cell.col, up}, CollisionCell{shape, layer.name});
                if (!fresh) {
                    CollisionCell& had = it->second;
                    // An empty shape stands for the whole cell, which covers any partial shape, so
                    // the whole cell wins. Two partial shapes must agree point by point, in the
                    // same order.
                    if (had.shape.empty() || shape.empty())
                        had.shape.clear();
                    else if (!(had.shape == shape))
                        return Fail(cw, "layers " + Quote(had.layer) + " and " + Quote(layer.name) +
                                            " give this cell different collision shapes; keep one");
                }
            }
            // The parent gets no position, as the tiles below it already carry their place in the
            // map, layer offset included.
            if (!children.empty())
                generated_.push_back(
                    json{{"name", "Tiles " + layer.name}, {"children", std::move(children)}});
        }

        int grounds = 0, platforms = 0;
        // The first object keeps the plain name; further groups add a number, such as "Level
        // Ground 2".
        auto numbered = [](const char* name, int& n) {
            return ++n == 1 ? std::string(name) : std::string(name) + " " + std::to_string(n);
        };
        for (auto& [offset, group] : groups) {
            // The cells of a group are stored without the layer offset, so the object's position
            // carries it, with y turned upwards. An offset of (8, 8) pixels on 16 pixel tiles
            // gives (0.5, -0.5).
            const json position =
                Vec(offset.first / map_.tileWidth, -offset.second / map_.tileHeight);
            if (!group.cells.empty()) {
                std::vector<SolidCell> cells;
                cells.reserve(group.cells.size());
                for (auto& [at, c] : group.cells) cells.push_back({at.first, at.second, c.shape});
                json comps = json::array();
                // Each merged outline becomes an edge collider of one common ground object, in
                // place of a collider per tile.
                for (const Outline& o : MergeSolidCells(cells)) {
                    json pts = json::array();
                    for (Vec2 q : o.points) pts.push_back(json::array({q.x, q.y}));
                    comps.push_back(
                        json{{"type", "EdgeCollider2D"},
                             {"fields", {{"points", std::move(pts)}, {"loop", o.loop}}}});
                }
                json ground{{"name", numbered(kGroundName, grounds)}};
                if (!opt_.level.groundLayer.empty()) ground["layer"] = opt_.level.groundLayer;
                ground["position"] = position;
                ground["components"] = std::move(comps);
                generated_.push_back(std::move(ground));
            }
            if (!group.oneWay.empty()) {
                json comps = json::array();
                // Spans from the cells of a group are merged before they become two-point edges,
                // one collider for each merged span.
                for (const Span& s : MergeSpans(group.oneWay))
                    comps.push_back(json{
                        {"type", "EdgeCollider2D"},
                        {"fields", {{"points", json::array({Vec(s.x0, s.y), Vec(s.x1, s.y)})}}}});
                json planks{{"name", numbered(kPlatformsName, platforms)}};
                if (!opt_.level.platformsLayer.empty()) planks["layer"] = opt_.level.platformsLayer;
                if (!opt_.level.platformsTag.empty()) planks["tag"] = opt_.level.platformsTag;
                planks["position"] = position;
                planks["components"] = std::move(comps);
                generated_.push_back(std::move(planks));
            }
        }
        // Written in tiles, which are also world units. It has to come after ConvertMapProperties,
        // which resets these properties.
        sceneProps_["mapSize"] = Vec(map_.width, map_.height);
        return true;
    }

    // These references belong to the caller and must stay valid for the whole run.
    const Map& map_;
    const LoadOptions& opt_;
    FieldFitter& fit_;
    std::string& error_;

    json includes_ = json::array();
    // Objects of the included scenes, in include order. They are only read while converting;
    // overrides are merged into a copy in Run.
    json included_ = json::array();
    json includedProps_ = json::object();
    // Loaded templates with their bases merged in; a null value marks a name that failed to load.
    std::map<std::string, json> templates_;
    std::vector<Placed> placed_;
    // Map object id to its index in placed_.
    std::map<int, std::size_t> byId_;
    std::multiset<std::string> names_;
    std::vector<json> objects_;    // map objects
    std::vector<json> generated_;  // bounds, tiles, collision
    // Changes to included objects, keyed by object name and filled through AddOverride.
    std::map<std::string, json> overrides_;
    json sceneProps_ = json::object();
    bool sortingLayersRead_ = false;
    std::set<std::string> sortingLayers_;
};

}  // namespace

bool ConvertMap(const Map& map, const LoadOptions& options, FieldFitter& fitter, json& sceneFile,
                json& resolved, std::string& error) {
    // A new Converter for each call, so no names, templates or overrides carry over from one map
    // to the next. The two JSON results are written only once all stages have succeeded; after a
    // failure they are unchanged. The error text should be empty on entry, because Fail does not
    // replace one that is already there.
    Converter c(map, options, fitter, error);
    return c.Run(sceneFile, resolved);
}

}  // namespace kelp::tiled
