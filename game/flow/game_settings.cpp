#include "game/flow/game_settings.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/core/input_frame.h"
#include "engine/core/json_text.h"
#include "engine/core/log.h"
#include "engine/core/text_file.h"
#include "game/flow/assist_settings.h"

namespace kelp {

using json = nlohmann::json;

std::map<std::string, std::vector<std::string>> GameSettings::DefaultBindings() {
    std::map<std::string, std::vector<std::string>> b;
    for (size_t k = 0; k < static_cast<size_t>(Key::Count); ++k) {
        std::string n = KeyName(static_cast<Key>(k));
        b[n] = {n};
    }
    return b;
}

bool GameSettings::Load(const std::string& path, std::string& error) {
    // Settings are small; anything near this size is not a settings file.
    TextFile file = ReadTextFile(path, {std::size_t{1} << 20, true});
    if (file.failure == TextFile::Failure::Missing) return true;  // no file yet: the defaults
    if (!file.ok()) {
        error = "settings file " + file.error + "; using the defaults";
        return false;
    }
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
    json& j = *parsed;
    GameSettings s;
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
    bool ok = num("audio", "music", s.musicVolume, 0, 1) &&
              num("audio", "effects", s.effectsVolume, 0, 1) && flag("audio", "mute", s.mute) &&
              flag("video", "fullscreen", s.fullscreen) && scaling("video", "scaling", s.scaling) &&
              flag("assist", "coyoteTime", s.coyoteTime) &&
              num("assist", "coyoteDuration", s.coyoteDuration, 0, 1) &&
              flag("assist", "jumpBuffer", s.jumpBuffer) &&
              num("assist", "jumpBufferDuration", s.jumpBufferDuration, 0, 1);
    std::vector<std::string> unknownKeys;
    if (ok && j.contains("bindings")) {
        if (!j["bindings"].is_object()) {
            error = "settings: bindings must map game keys to lists of key names";
            ok = false;
        } else {
            for (auto& [game, keys] : j["bindings"].items()) {
                if (!KeyFromName(game)) {
                    error = "settings: unknown game key \"" + game + "\" in bindings";
                    ok = false;
                    break;
                }
                std::vector<std::string> list;
                if (keys.is_array())
                    for (auto& k : keys)
                        if (k.is_string()) list.push_back(k.get<std::string>());
                if (!keys.is_array() || list.size() != keys.size()) {
                    error = "settings: bindings." + game + " must be a list of key names";
                    ok = false;
                    break;
                }
                // A key this game does not know presses nothing; it stays in the list, so a
                // save writes back what the player wrote.
                for (std::size_t k = 0; k < list.size(); ++k)
                    if (!KeyFromName(list[k]) &&
                        std::find(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(k),
                                  list[k]) == list.begin() + static_cast<std::ptrdiff_t>(k))
                        unknownKeys.push_back("bindings." + game + ": \"" + list[k] + "\"");
                s.bindings[game] = list;
            }
        }
    }
    if (!ok) {
        error += " (" + path + "; using the defaults)";
        return false;
    }
    for (const std::string& u : unknownKeys)
        log::Warn("settings file {}: {} is not a key name; it is ignored", path, u);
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
    j["bindings"] = bindings;
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        if (!(out << j.dump(2) << "\n") || !out.flush()) {
            error = "cannot write " + tmp;
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path;
        return false;
    }
    return true;
}

InputFrame GameSettings::Bind(const InputFrame& keyboard) const {
    InputFrame out;
    out.pointer = keyboard.pointer;
    out.controller = keyboard.controller;
    for (size_t g = 0; g < static_cast<size_t>(Key::Count); ++g) {
        auto it = bindings.find(KeyName(static_cast<Key>(g)));
        if (it == bindings.end()) continue;
        bool held = false, pressed = false, released = false;
        for (const std::string& name : it->second) {
            auto k = KeyFromName(name);
            if (!k) continue;
            size_t i = static_cast<size_t>(*k);
            held = held || keyboard.held[i];
            pressed = pressed || keyboard.pressed[i];
            released = released || keyboard.released[i];
        }
        out.held[g] = held;
        out.pressed[g] = pressed;
        // Let go only when no other bound key still holds it.
        out.released[g] = released && !held;
    }
    return out;
}

void GameSettings::Apply(Engine& engine) const {
    AssistSettings& a = AssistSettings::Of(engine);
    a.coyoteTime = coyoteTime;
    a.coyoteDuration = coyoteDuration;
    a.jumpBuffer = jumpBuffer;
    a.jumpBufferDuration = jumpBufferDuration;
}

namespace {

struct SettingsSlot {
    GameSettings settings;
    std::string path;
};

}  // namespace

AssistSettings& AssistSettings::Of(Engine& engine) {
    return engine.slots().Get<AssistSettings>();
}

GameSettings& GameSettings::Of(Engine& engine) {
    return engine.slots().Get<SettingsSlot>().settings;
}

std::string& GameSettings::PathOf(Engine& engine) {
    return engine.slots().Get<SettingsSlot>().path;
}

void GameSettings::Save(Engine& engine) {
    const std::string& path = PathOf(engine);
    if (path.empty()) return;
    std::string err;
    if (!Of(engine).Save(path, err)) log::Error("Cannot save the settings: {}", err);
}

}  // namespace kelp
