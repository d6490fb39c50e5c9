/*
 * Keeps an ordered list of layer names and turns a name into its position, with "Default" as the
 * fallback. A list from a file is checked in full before Set swaps it in, so a failed load leaves
 * the earlier list in force. Set finds the fallback position again for each new list.
 */
#include "engine/render/sorting_layers.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/core/engine.h"
#include "engine/core/json_text.h"
#include "engine/core/log.h"
#include "engine/core/text_file.h"

namespace kelp {

SortingLayers& SortingLayers::Of(Engine& engine) {
    return engine.slots().Get<SortingLayers>();
}

SortingLayers::SortingLayers() {
    Set({"Background", "Far", "Middle", "Default", "Foreground", "Effects", "UI"});
}

// Adds "Default" at the end when it is absent, so defaultIndex_ always points at a real entry.
// Forgetting the reported names lets a name unknown to the new list be logged again.
void SortingLayers::Set(std::vector<std::string> names) {
    names_ = std::move(names);
    auto it = std::find(names_.begin(), names_.end(), "Default");
    if (it == names_.end()) {
        names_.push_back("Default");
        // push_back may move the storage, so the iterator is taken anew.
        it = names_.end() - 1;
    }
    defaultIndex_ = static_cast<int>(it - names_.begin());
    reported_.clear();
}

bool SortingLayers::Load(const std::string& path, std::string& error) {
    TextFile text = ReadTextFile(path);
    if (!text.ok()) {
        error = "cannot read " + path + ": it " + text.reason;
        return false;
    }
    JsonTextError why;
    std::optional<nlohmann::json> parsed = ParseJsonText(text.text, why);
    // The order matters: the value must exist and be an object before "layers" is looked up in it.
    if (!parsed || !parsed->is_object() || !parsed->contains("layers") ||
        !(*parsed)["layers"].is_array()) {
        error = path + " is not a JSON object with a \"layers\" list" +
                (parsed ? "" : " (" + why.text + ")");
        return false;
    }
    const nlohmann::json& j = *parsed;
    std::vector<std::string> names;
    for (const auto& e : j["layers"]) {
        if (!e.is_string() || e.get<std::string>().empty()) {
            error = path + ": every layer must be a non-empty name, got " + e.dump();
            return false;
        }
        if (std::find(names.begin(), names.end(), e.get<std::string>()) != names.end()) {
            error = path + ": layer \"" + e.get<std::string>() + "\" is listed twice";
            return false;
        }
        names.push_back(e.get<std::string>());
    }
    if (std::find(names.begin(), names.end(), "Default") == names.end()) {
        error = path + ": the list must contain \"Default\"";
        return false;
    }
    Set(std::move(names));
    return true;
}

// With the built-in list "UI" gives 6, and an unknown name gives 3, the place of "Default".
int SortingLayers::IndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return static_cast<int>(i);
    if (std::find(reported_.begin(), reported_.end(), name) == reported_.end()) {
        reported_.emplace_back(name);
        log::Error("Unknown sorting layer \"{}\"; drawn in \"Default\"", name);
    }
    return defaultIndex_;
}

}  // namespace kelp
