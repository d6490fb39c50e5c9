/*
 * Turns scene and template JSON into plain object descriptions. ReadSceneFile hands two empty
 * accumulators to ReadInto, which recurses through includes depth first, so included objects and
 * properties are in place before the including file adds to or changes them. An override goes
 * through MergeOverTemplate, which lays one description over another. TemplateLibrary loads a
 * template on first request and answers from its cache afterwards; Add puts entries into the same
 * cache directly.
 */
#include "engine/core/scene_file.h"

#include <set>

#include "engine/core/json_text.h"
#include "engine/core/log.h"
#include "engine/core/object_template.h"
#include "engine/core/text_file.h"

namespace kelp {
namespace {

using json = nlohmann::json;

bool ReadInto(const std::string& contentDir, const std::string& file, json& objects,
              json& properties, std::set<std::string>& visiting, std::string& error) {
    // visiting holds the chain of files being read, not every file seen: A to B to A fails,
    // whereas B and C may both include D, whose objects are then added twice.
    if (!visiting.insert(file).second) {
        error = "scene file " + file + " includes itself";
        return false;
    }
    std::string path = contentDir + "/" + file;
    TextFile text = ReadTextFile(path);
    if (!text.ok()) {
        error = "cannot read scene file " + path + ": it " + text.reason;
        return false;
    }
    JsonTextError why;
    std::optional<json> parsed = ParseJsonText(text.text, why);
    if (!parsed) {
        error = "scene file " + path + " is not valid JSON (" + why.text + ")";
        return false;
    }
    json& j = *parsed;
    // A missing "objects" key is accepted, so a file can consist of includes or properties alone.
    if (!j.is_object() || (j.contains("objects") && !j["objects"].is_array())) {
        error = "scene file " + path + " must be an object with an \"objects\" list";
        return false;
    }
    if (j.contains("include")) {
        if (!j["include"].is_array()) {
            error = "scene file " + path + ": \"include\" must be a list of scene names";
            return false;
        }
        for (auto& inc : j["include"]) {
            if (!inc.is_string()) {
                error = "scene file " + path + ": \"include\" entries must be scene names";
                return false;
            }
            if (!ReadInto(contentDir, "scenes/" + inc.get<std::string>() + ".json", objects,
                          properties, visiting, error))
                return false;
        }
    }
    if (j.contains("objects")) {
        for (auto& o : j["objects"]) {
            // {"override": true, "name": N, ...} lays its keys over the included object N.
            if (o.is_object() && o.contains("override") && o["override"].is_boolean() &&
                o["override"].get<bool>()) {
                // The search does not stop at a match, so of several objects with one name the
                // last added is changed. It also sees objects added earlier from this same file.
                // An override without a name finds no target and fails.
                json* target = nullptr;
                for (auto& existing : objects)
                    if (existing.is_object() && existing.contains("name") && o.contains("name") &&
                        existing["name"] == o["name"])
                        target = &existing;
                if (!target) {
                    error = "scene file " + path + ": nothing named " +
                            o.value("name", json()).dump() + " to override";
                    return false;
                }
                json patch = o;
                // The marker would otherwise be written into the merged object as an ordinary key.
                patch.erase("override");
                *target = MergeOverTemplate(*target, patch);
                continue;
            }
            objects.push_back(o);
        }
    }
    // Runs after the includes, so this file's value replaces an included one under the same key.
    // Properties that are not an object are skipped without an error.
    if (j.contains("properties") && j["properties"].is_object())
        for (auto& [k, v] : j["properties"].items()) properties[k] = v;
    visiting.erase(file);
    return true;
}

}  // namespace

std::optional<json> ReadSceneFile(const std::string& contentDir, const std::string& file,
                                  std::string& error) {
    // Typed from the start, so that a scene with no objects or properties still yields an empty
    // list and an empty object, not null.
    json objects = json::array();
    json properties = json::object();
    std::set<std::string> visiting;
    if (!ReadInto(contentDir, file, objects, properties, visiting, error)) return std::nullopt;
    return json{{"objects", std::move(objects)}, {"properties", std::move(properties)}};
}

json MergeOverTemplate(const json& templ, const json& instance) {
    if (!templ.is_object() || !instance.is_object()) return instance;
    json out = templ;
    out.erase("template");
    // Malformed parts (a component that is not an object, a list that is not a list) are
    // carried over as they are, for the object builder to report; nothing here may throw.
    for (auto& [key, value] : instance.items()) {
        if (key == "template") continue;
        if (key == "components" && value.is_array()) {
            if (!out.contains("components") || !out["components"].is_array())
                out["components"] = json::array();
            // Fields merge key by key: a template with {a: 1, b: 2} under an instance with {b: 5}
            // gives {a: 1, b: 5}. The first component of the same type takes the merge, even one
            // appended earlier in this loop, so two instance components of one type end up as one.
            for (auto& c : value) {
                bool merged = false;
                for (auto& existing : out["components"]) {
                    if (!c.is_object() || !c.contains("type") || !existing.is_object() ||
                        existing.value("type", json()) != c["type"])
                        continue;
                    for (auto& [k, v] : c.items()) {
                        if (k == "fields" && v.is_object() && existing.contains("fields") &&
                            existing["fields"].is_object()) {
                            for (auto& [fk, fv] : v.items()) existing["fields"][fk] = fv;
                        } else {
                            existing[k] = v;
                        }
                    }
                    merged = true;
                    break;
                }
                if (!merged) out["components"].push_back(c);
            }
        } else if (key == "children" && value.is_array()) {
            if (!out.contains("children") || !out["children"].is_array())
                out["children"] = json::array();
            // Children are not matched by name; the template's come first and the instance's
            // follow.
            for (auto& ch : value) out["children"].push_back(ch);
        } else {
            out[key] = value;
        }
    }
    return out;
}

TemplateRef TemplateLibrary::Get(const std::string& name) {
    auto it = cache_.find(name);
    if (it != cache_.end()) return it->second;
    TemplateRef result;
    std::string path = dir_ + "/templates/" + name + ".json";
    TextFile text = ReadTextFile(path);
    JsonTextError why;
    std::optional<json> parsed;
    if (text.failure == TextFile::Failure::Missing) {
        log::Error("Template \"{}\" not found ({})", name, path);
    } else if (!text.ok()) {
        log::Error("Template \"{}\" cannot be read: {}", name, text.error);
    } else if (parsed = ParseJsonText(text.text, why); !parsed || !parsed->is_object()) {
        log::Error("Template \"{}\" is not a JSON object description ({}{})", name, path,
                   parsed ? "" : ": " + why.text);
    } else {
        json& j = *parsed;
        if (!j.contains("name")) j["name"] = name;
        result = std::make_shared<ObjectTemplate>(ObjectTemplate{name, std::move(j)});
    }
    // A failure is cached too, as an empty reference, so a bad template is logged once and its
    // file not read again; Add can still replace the entry.
    cache_[name] = result;
    return result;
}

TemplateRef TemplateLibrary::Add(std::string name, json data) {
    // data has to be an object or null, since nlohmann json throws when a key is written into
    // another kind of value.
    if (!data.contains("name")) data["name"] = name;
    auto t = std::make_shared<ObjectTemplate>(ObjectTemplate{name, std::move(data)});
    cache_[name] = t;
    return t;
}

}  // namespace kelp
