/*
 * Reads the player's settings from a JSON file, checks them, writes them back and hands some of
 * them to an engine. Load fills a fresh GameSettings and copies it over the object only after the
 * whole file has passed, so a refused file changes no setting. Unknown names in the bindings and
 * controller layouts only cause warnings, while a value of the wrong kind or a number out of range
 * refuses the file. Load does not touch the engine: Apply carries the assists and the client id
 * there. The settings in force and their path share one engine slot, which the static Save uses.
 */
#include "game/flow/game_settings.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/device_names.h"
#include "engine/core/engine.h"
#include "engine/core/input_bindings.h"
#include "engine/core/json_text.h"
#include "engine/core/log.h"
#include "engine/core/text_file.h"
#include "game/flow/assist_settings.h"
#include "game/flow/global_value.h"

namespace kelp {

using json = nlohmann::json;

namespace {

// Relies on the Action values running from 0 up to Count without gaps, since each number is cast
// straight to an Action.
std::string ActionList() {
    std::string out;
    for (size_t a = 0; a < static_cast<size_t>(Action::Count); ++a)
        out += (a ? ", " : "") + std::string(ActionName(static_cast<Action>(a)));
    return out;
}

std::string ControllerTypeList() {
    std::string out;
    for (int t = 0; t < kControllerTypes; ++t)
        out += (t ? ", " : "") + std::string(ControllerTypeName(t));
    return out;
}

/// The names of a JSON list of strings; nullopt for anything else.
std::optional<std::vector<std::string>> NameList(const json& v) {
    if (!v.is_array()) return std::nullopt;
    // One entry that is not a string refuses the whole list. An empty list is accepted, and
    // through ReadKeys it leaves an action with no keys at all.
    std::vector<std::string> out;
    for (const json& n : v) {
        if (!n.is_string()) return std::nullopt;
        out.push_back(n.get<std::string>());
    }
    return out;
}

/// One warning per name of `list` that `known` does not take (a name twice is one warning).
template <class Known>
void WarnUnknown(const std::string& where, const std::vector<std::string>& list, Known known,
                 const char* what, std::vector<std::string>& warnings) {
    // Each name is looked up among the entries before it, and it warns only if none match. For
    // ["Foo", "Foo"] with Foo unknown, k = 0 searches an empty range and warns; k = 1 finds the
    // entry at 0 and stays quiet.
    for (std::size_t k = 0; k < list.size(); ++k)
        if (!known(list[k]) &&
            std::find(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(k), list[k]) ==
                list.begin() + static_cast<std::ptrdiff_t>(k))
            warnings.push_back(where + ": \"" + list[k] + "\" is not " + what + "; it is ignored");
}

bool KnownKey(const std::string& n) {
    return KeyCodeFromName(n).has_value();
}
bool KnownInput(const std::string& n) {
    return ControllerInputFromName(n).has_value();
}

/// "bindings": action -> key names. Entries named by a game key of older files read as the
/// action that key did; an unknown name stays as written and does nothing.
bool ReadKeys(const json& j, InputBindings::Layout& keys, std::vector<std::string>& warnings,
              std::string& error) {
    if (!j.is_object()) {
        error = "settings: bindings must map actions to lists of key names";
        return false;
    }
    // Gathered apart from `keys` so that an action's own name and a former key for the same action
    // can add to one list, and so that an error halfway leaves `keys` as it was.
    InputBindings::Layout read;
    for (auto& [name, v] : j.items()) {
        std::optional<std::vector<std::string>> list = NameList(v);
        if (!list) {
            error = "settings: bindings." + name + " must be a list of key names";
            return false;
        }
        std::string action = name;
        // Action names are tried first; a former key's name counts only when no action has that
        // name.
        if (!ActionFromName(name)) {
            const FormerKey* former = FindFormerKey(name);
            if (!former) {
                warnings.push_back("bindings: \"" + name + "\" is not an action (" + ActionList() +
                                   "); it is ignored");
                read[name] = *list;  // kept, so that a save writes back what the player wrote
                continue;
            }
            if (!former->action) {
                // A key only the menus read; they are not rebound any more.
                if (*list != std::vector<std::string>{name})
                    warnings.push_back("bindings." + name +
                                       ": the menus' keys cannot be rebound; it is ignored");
                // Not put into `read`, so unlike an unknown name this entry is gone from the file
                // after the next save.
                continue;
            }
            action = ActionName(*former->action);
        }
        // Only warns: the unknown key names stay in the list and are stored with the others.
        WarnUnknown("bindings." + name, *list, KnownKey, "a key name", warnings);
        std::vector<std::string>& into = read[action];
        into.insert(into.end(), list->begin(), list->end());
    }
    // An action named in the file has its list replaced, not extended; actions the file leaves out
    // keep what `keys` already held.
    for (auto& [action, list] : read) keys[action] = std::move(list);
    return true;
}

/// "controllers": controller type -> action -> controller input names, on top of the default
/// layout.
bool ReadControllers(const json& j, std::map<std::string, InputBindings::Layout>& out,
                     std::vector<std::string>& warnings, std::string& error) {
    if (!j.is_object()) {
        error = "settings: controllers must map controller types to their layouts";
        return false;
    }
    for (auto& [type, layout] : j.items()) {
        if (!layout.is_object()) {
            error = "settings: controllers." + type + " must map actions to lists of inputs";
            return false;
        }
        // An unknown type gets one warning here and none for its contents, but its lists must
        // still be lists of strings or the file is refused.
        const bool knownType = ControllerTypeFromName(type).has_value();
        if (!knownType)
            warnings.push_back("controllers: \"" + type + "\" is not a controller type (" +
                               ControllerTypeList() + "); it is ignored");
        // Each type starts from the full default layout, and an action in the file replaces that
        // action's inputs. With {"PS4": {"Jump": ["b"]}}, Jump is on "b" alone and the other
        // actions keep their defaults.
        InputBindings::Layout l = InputBindings::DefaultControllerLayout();
        for (auto& [name, v] : layout.items()) {
            std::optional<std::vector<std::string>> list = NameList(v);
            if (!list) {
                error = "settings: controllers." + type + "." + name +
                        " must be a list of controller inputs";
                return false;
            }
            // An unknown type was warned about as a whole; its layout is kept as written.
            if (knownType && !ActionFromName(name))
                warnings.push_back("controllers." + type + ": \"" + name + "\" is not an action (" +
                                   ActionList() + "); it is ignored");
            else if (knownType)
                WarnUnknown("controllers." + type + "." + name, *list, KnownInput,
                            "a controller input", warnings);
            // The move empties `list`, so it has to come after the warnings that read it.
            l[name] = std::move(*list);
        }
        // Types finished before a later error stay in `out`; Load copes with that by dropping its
        // whole fresh object on failure.
        out[type] = std::move(l);
    }
    return true;
}

}  // namespace

bool GameSettings::Load(const std::string& path, std::string& error) {
    // Settings are small; anything near this size is not a settings file.
    TextFile file = ReadTextFile(path, {std::size_t{1} << 20, true});
    if (file.failure == TextFile::Failure::Missing) return true;  // no file yet: the defaults
    if (!file.ok()) {
        error = "settings file " + file.error + "; using the defaults";
        return false;
    }
    // `why` explains a failed parse and is added in brackets. Text that parses but is not an
    // object, such as [], gets the message without them.
    JsonTextError why;
    std::optional<json> parsed = ParseJsonText(file.text, why);
    if (!parsed || !parsed->is_object()) {
        if (why.numberTooLarge)
            error = "settings file " + path + ": " + why.text + " to be read";
        else
            error = "settings file " + path + " is not a JSON object" +
                    (parsed ? "" : " (" + why.text + ")");
        error += "; using the defaults";
        return false;
    }
    // Not const, so j[...] would insert a null for a missing key; the helpers below therefore ask
    // contains() before indexing.
    json& j = *parsed;
    GameSettings s;
    // A missing key, or a section that is missing or not an object, counts as success and leaves
    // the default in `out`. Both bounds are allowed: 0 and 1 pass for a volume, while 1.5 fails
    // with "must be a number from 0.000000 to 1.000000".
    auto num = [&](const char* section, const char* key, float& out, float lo, float hi) {
        if (!j.contains(section) || !j[section].is_object() || !j[section].contains(key))
            return true;
        const json& v = j[section][key];
        if (!v.is_number() || v.get<float>() < lo || v.get<float>() > hi) {
            error = std::string("settings: ") + section + "." + key + " must be a number from " +
                    std::to_string(lo) + " to " + std::to_string(hi);
            return false;
        }
        out = v.get<float>();
        return true;
    };
    // Takes only JSON true or false; 0, 1 or "true" in quotes is an error.
    auto flag = [&](const char* section, const char* key, bool& out) {
        if (!j.contains(section) || !j[section].is_object() || !j[section].contains(key))
            return true;
        if (!j[section][key].is_boolean()) {
            error = std::string("settings: ") + section + "." + key + " must be true or false";
            return false;
        }
        out = j[section][key].get<bool>();
        return true;
    };
    auto scaling = [&](const char* section, const char* key, Scaling& out) {
        if (!j.contains(section) || !j[section].is_object() || !j[section].contains(key))
            return true;
        const json& v = j[section][key];
        // A value that is not a string and a string that names no scaling both end as nullopt, and
        // so share one error.
        auto named = v.is_string() ? ScalingFromName(v.get<std::string>()) : std::nullopt;
        if (!named) {
            error = std::string("settings: ") + section + "." + key + " must be \"" +
                    ScalingName(Scaling::Fill) + "\" or \"" + ScalingName(Scaling::PixelPerfect) +
                    "\"";
            return false;
        }
        out = *named;
        return true;
    };
    auto text = [&](const char* section, const char* key, std::string& out) {
        if (!j.contains(section) || !j[section].is_object() || !j[section].contains(key))
            return true;
        if (!j[section][key].is_string()) {
            error = std::string("settings: ") + section + "." + key + " must be a text";
            return false;
        }
        out = j[section][key].get<std::string>();
        return true;
    };
    // The chain stops at the first value refused, so `error` describes that one and the later
    // settings are not looked at.
    bool ok = num("audio", "music", s.musicVolume, 0, 1) &&
              num("audio", "effects", s.effectsVolume, 0, 1) && flag("audio", "mute", s.mute) &&
              flag("video", "fullscreen", s.fullscreen) && scaling("video", "scaling", s.scaling) &&
              flag("assist", "coyoteTime", s.coyoteTime) &&
              num("assist", "coyoteDuration", s.coyoteDuration, 0, 1) &&
              flag("assist", "jumpBuffer", s.jumpBuffer) &&
              num("assist", "jumpBufferDuration", s.jumpBufferDuration, 0, 1) &&
              text("accounts", "server", s.accountServer) &&
              text("accounts", "googleIssuer", s.googleIssuer) &&
              text("accounts", "googleClientId", s.googleClientId) &&
              flag("developer", "tools", s.developerTools);
    if (ok && j.contains("backend")) {
        if (!j["backend"].is_string() || j["backend"].get<std::string>() != "local") {
            error = "settings: backend must be \"local\"";
            ok = false;
        } else {
            s.backend = j["backend"].get<std::string>();
        }
    }
    // Held back until the file is accepted: if it is refused, the caller gets the error and none
    // of these warnings are logged.
    std::vector<std::string> warnings;
    if (ok && j.contains("bindings"))
        ok = ReadKeys(j["bindings"], s.bindings.keys, warnings, error);
    if (ok && j.contains("controllers"))
        ok = ReadControllers(j["controllers"], s.bindings.controllers, warnings, error);
    if (!ok) {
        error += " (" + path + "; using the defaults)";
        return false;
    }
    for (const std::string& w : warnings) log::Warn("settings file {}: {}", path, w);
    // The run-only flag is not in the file, so it is carried over from the current object;
    // otherwise the assignment below would reset it to false.
    s.developerToolsForRun = developerToolsForRun;
    *this = s;
    return true;
}

bool GameSettings::Save(const std::string& path, std::string& error) const {
    json j;
    j["audio"] = {{"music", musicVolume}, {"effects", effectsVolume}, {"mute", mute}};
    j["video"] = {{"fullscreen", fullscreen}, {"scaling", ScalingName(scaling)}};
    j["assist"] = {{"coyoteTime", coyoteTime},
                   {"coyoteDuration", coyoteDuration},
                   {"jumpBuffer", jumpBuffer},
                   {"jumpBufferDuration", jumpBufferDuration}};
    // With one of the three set, all are written; the empty ones load back as empty strings.
    if (!accountServer.empty() || !googleIssuer.empty() || !googleClientId.empty())
        j["accounts"] = {{"server", accountServer},
                         {"googleIssuer", googleIssuer},
                         {"googleClientId", googleClientId}};
    j["backend"] = backend;
    j["developer"] = {{"tools", developerTools}};
    j["bindings"] = bindings.keys;
    // Only the controller types the player changed: the others follow the default layout.
    json controllers = json::object();
    for (const auto& [type, layout] : bindings.controllers)
        if (layout != InputBindings::DefaultControllerLayout()) controllers[type] = layout;
    // With no changed types this writes {}, because `controllers` starts as an object. A null here
    // would be refused by ReadControllers on the next load.
    j["controllers"] = controllers;
    std::string tmp = path + ".tmp";
    {
        // The flush brings write errors out while the old file is still in place, and the closing
        // brace closes the stream before the rename.
        std::ofstream out(tmp, std::ios::trunc);
        if (!(out << j.dump(2) << "\n") || !out.flush()) {
            error = "cannot write " + tmp;
            return false;
        }
    }
    // If the rename fails, the new text stays behind in the .tmp file.
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path;
        return false;
    }
    return true;
}

void GameSettings::Apply(Engine& engine) const {
    AssistSettings& a = AssistSettings::Of(engine);
    a.coyoteTime = coyoteTime;
    a.coyoteDuration = coyoteDuration;
    a.jumpBuffer = jumpBuffer;
    a.jumpBufferDuration = jumpBufferDuration;
    // An empty id means not set, so the value GlobalValue already holds stays.
    if (!googleClientId.empty()) GlobalValue::Of(engine).GoogleWebAPI = googleClientId;
}

namespace {

// Keeps the settings next to the path they are saved to, so Of and PathOf reach the same slot of
// an engine.
struct SettingsSlot {
    GameSettings settings;
    std::string path;
};

}  // namespace

AssistSettings& AssistSettings::Of(Engine& engine) {
    return engine.slots().Get<AssistSettings>();
}

// Returns a reference, so a caller's change is in force at once but reaches the file only through
// a Save.
GameSettings& GameSettings::Of(Engine& engine) {
    return engine.slots().Get<SettingsSlot>().settings;
}

std::string& GameSettings::PathOf(Engine& engine) {
    return engine.slots().Get<SettingsSlot>().path;
}

void GameSettings::Save(Engine& engine) {
    const std::string& path = PathOf(engine);
    // An engine without a path keeps its settings in memory only, and this is not reported as an
    // error.
    if (path.empty()) return;
    std::string err;
    if (!Of(engine).Save(path, err)) log::Error("Cannot save the settings: {}", err);
}

}  // namespace kelp
