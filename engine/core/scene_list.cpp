/*
 * Holds the ordered list of loadable scenes, filled from a JSON list by Load or one at a time by
 * Add, and looked up by name or position. Each entry's buildIndex equals its place in the vector,
 * which lets At index directly. Find and At return pointers into that vector, so a later Load or
 * Add may leave them dangling.
 */
#include "engine/core/scene_list.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "engine/core/json_text.h"
#include "engine/core/text_file.h"

namespace kelp {

bool SceneList::Load(const std::string& contentDir, std::string& error) {
    std::string path = contentDir + "/scenes/scenes.json";
    TextFile text = ReadTextFile(path);
    if (!text.ok()) {
        error = "cannot read the scene list " + path + ": it " + text.reason;
        return false;
    }
    JsonTextError why;
    std::optional<nlohmann::json> doc = ParseJsonText(text.text, why);
    if (!doc || !doc->is_object() || !doc->contains("scenes") || !(*doc)["scenes"].is_array()) {
        error = "the scene list " + path + " is not a JSON object with a \"scenes\" list" +
                (doc ? "" : " (" + why.text + ")");
        return false;
    }
    nlohmann::json& j = *doc;
    std::vector<SceneInfo> parsed;
    for (auto& e : j["scenes"]) {
        SceneInfo s;
        if (e.is_string()) {
            s.name = e.get<std::string>();
            s.file = "scenes/" + s.name + ".json";
        } else if (e.is_object() && e.contains("name") && e["name"].is_string() &&
                   !e["name"].get<std::string>().empty()) {
            s.name = e["name"].get<std::string>();
            // Checked first because value() below throws when the key exists with another type.
            if (e.contains("file") && !e["file"].is_string()) {
                error = "the scene list " + path +
                        " has an entry whose \"file\" is not a text: " + e.dump();
                return false;
            }
            s.file = e.value("file", "scenes/" + s.name + ".json");
        } else {
            error = "the scene list " + path + " has an entry without a name: " + e.dump();
            return false;
        }
        s.buildIndex = static_cast<int>(parsed.size());
        parsed.push_back(std::move(s));
    }
    // Replaced only after every entry has passed, so a failed Load leaves the earlier list as it
    // was.
    scenes_ = std::move(parsed);
    return true;
}

void SceneList::Add(std::string name, std::string file) {
    scenes_.push_back(
        SceneInfo{std::move(name), static_cast<int>(scenes_.size()), std::move(file)});
}

const SceneInfo* SceneList::Find(const std::string& name) const {
    // Of scenes sharing a name the first is returned; the later ones can still be had by index.
    for (auto& s : scenes_)
        if (s.name == name) return &s;
    return nullptr;
}

const SceneInfo* SceneList::At(int buildIndex) const {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(scenes_.size())) return nullptr;
    return &scenes_[buildIndex];
}

}  // namespace kelp
