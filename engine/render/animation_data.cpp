/*
 * Turns a controller's JSON into an AnimatorController, stopping at the first fault with a text in
 * `error`. Loading reads the file, parses its text and hands the JSON on to be built in a fixed
 * order: parameters, clips, states, entry, transitions. Each stage looks names up in what the
 * earlier ones stored, so states need the clips, and transitions need both the states and the
 * parameters. In the result, names of clips and states have become indices into the controller's
 * vectors.
 */
#include "engine/render/animation_data.h"

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>

#include "engine/core/json_text.h"
#include "engine/core/text_file.h"

namespace kelp {

using json = nlohmann::json;
using Ctrl = AnimatorController;

namespace {

// Fills `clip` in place, so after a failure it may be half filled and the caller must drop it.
// Frames and fps are set before the events are read, because the events are checked against
// clip.length().
bool ReadClip(const std::string& clipName, const json& j,
              const std::function<SpriteRef(const std::string&)>& sprite, AnimationClip& clip,
              std::string& error) {
    std::string where = "clip \"" + clipName + "\": ";
    if (!j.is_object()) {
        error = where + "expected an object";
        return false;
    }
    clip.name = clipName;
    std::vector<std::string> names;
    // A missing key becomes a null value, which matches neither form below and ends in the error
    // of the last branch. The reference keeps the temporary alive until the function returns.
    const json& frames = j.contains("frames") ? j["frames"] : json();
    if (frames.is_array()) {
        for (const auto& f : frames) {
            if (!f.is_string() || f.get<std::string>().empty()) {
                error = where + "frames must be sprite names, got " + f.dump();
                return false;
            }
            names.push_back(f.get<std::string>());
        }
    } else if (frames.is_object() && frames.contains("prefix") && frames["prefix"].is_string() &&
               frames.contains("count") && frames["count"].is_number_integer()) {
        int count = frames["count"].get<int>();
        if (count < 1 || count > 1000) {
            error = where + "frames.count must be 1 to 1000";
            return false;
        }
        // Numbering starts at 0 and has no padding: prefix "run_" with count 3 gives run_0, run_1
        // and run_2.
        for (int i = 0; i < count; ++i)
            names.push_back(frames["prefix"].get<std::string>() + std::to_string(i));
    } else {
        error =
            where + "\"frames\" must be a list of sprite names or {\"prefix\": P, \"count\": N}";
        return false;
    }
    // Only an empty list can get here, as the counted form yields at least one name.
    if (names.empty()) {
        error = where + "has no frames";
        return false;
    }
    // A clip without "fps" runs at 10 frames a second, and one without "loop" repeats.
    clip.fps = 10;
    if (j.contains("fps")) {
        if (!j["fps"].is_number() || !(j["fps"].get<double>() > 0) ||
            j["fps"].get<double>() > 1000) {
            error = where + "fps must be a number above 0";
            return false;
        }
        clip.fps = j["fps"].get<float>();
    }
    clip.loop = true;
    if (j.contains("loop")) {
        if (!j["loop"].is_boolean()) {
            error = where + "loop must be true or false";
            return false;
        }
        clip.loop = j["loop"].get<bool>();
    }
    // What `sprite` returns is stored unchecked. An empty reference is no load error: the
    // animator's ShowFrame leaves the previous sprite up for that frame.
    for (const auto& n : names) clip.frames.push_back(sprite(n));
    if (j.contains("events")) {
        if (!j["events"].is_array()) {
            error = where + "events must be a list of {\"time\": seconds, \"name\": message}";
            return false;
        }
        for (const auto& e : j["events"]) {
            if (!e.is_object() || !e.contains("time") || !e["time"].is_number() ||
                !e.contains("name") || !e["name"].is_string() ||
                e["name"].get<std::string>().empty()) {
                error = where + "an event must be {\"time\": seconds, \"name\": message}, got " +
                        e.dump();
                return false;
            }
            float t = e["time"].get<float>();
            // The small tolerance lets a time written for the clip's very end pass despite
            // rounding. With a length of 0.5 s, 0.50005 is accepted and 0.501 is refused.
            if (t < 0 || t > clip.length() + 1e-4f) {
                error = where + "event \"" + e["name"].get<std::string>() + "\" at " +
                        e["time"].dump() + " s lies outside the clip (0 to " +
                        std::to_string(clip.length()) + " s)";
                return false;
            }
            // The time is cut back to the length because a clip that doesn't loop is played only
            // up to its length, and an event just past it would never be sent.
            clip.events.push_back({std::min(t, clip.length()), e["name"].get<std::string>()});
        }
        // FireEvents walks this list in order, so sorting makes events within a play go out by
        // time. The stable sort keeps events with equal times in the order they were written.
        std::stable_sort(clip.events.begin(), clip.events.end(),
                         [](const auto& a, const auto& b) { return a.time < b.time; });
    }
    return true;
}

}  // namespace

// Splits the text at white space and lets the number of words choose the form: one for a bool or
// trigger, three for a float comparison. The spaces therefore matter: "speed>0.1" is one word and
// is looked up as a parameter of that whole name. The controller must already hold its parameters,
// as the type of the one named decides which operators are allowed.
std::optional<Ctrl::Condition> ParseCondition(const std::string& text, const Ctrl& c,
                                              std::string& error) {
    std::istringstream in(text);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    Ctrl::Condition cond;
    if (w.size() == 1) {
        // Extraction never yields an empty word, so the first character exists.
        bool negated = w[0][0] == '!';
        cond.parameter = negated ? w[0].substr(1) : w[0];
        const Ctrl::Parameter* p = c.FindParameter(cond.parameter);
        if (!p) {
            error = "condition \"" + text + "\": no parameter \"" + cond.parameter + "\"";
            return std::nullopt;
        }
        if (p->type == Ctrl::ParamType::Bool) {
            cond.op = negated ? Ctrl::Condition::Op::IsFalse : Ctrl::Condition::Op::IsTrue;
        } else if (p->type == Ctrl::ParamType::Trigger && !negated) {
            cond.op = Ctrl::Condition::Op::Trigger;
        } else {
            error = "condition \"" + text + "\": \"" + cond.parameter +
                    "\" is a float; compare it with > < >= <= == !=";
            return std::nullopt;
        }
        return cond;
    }
    if (w.size() == 3) {
        cond.parameter = w[0];
        const Ctrl::Parameter* p = c.FindParameter(cond.parameter);
        if (!p) {
            error = "condition \"" + text + "\": no parameter \"" + cond.parameter + "\"";
            return std::nullopt;
        }
        if (p->type != Ctrl::ParamType::Float) {
            error = "condition \"" + text + "\": only floats are compared; \"" + cond.parameter +
                    "\" is a " + (p->type == Ctrl::ParamType::Bool ? "bool" : "trigger");
            return std::nullopt;
        }
        static const std::pair<const char*, Ctrl::Condition::Op> ops[] = {
            {">", Ctrl::Condition::Op::Greater},       {"<", Ctrl::Condition::Op::Less},
            {">=", Ctrl::Condition::Op::GreaterEqual}, {"<=", Ctrl::Condition::Op::LessEqual},
            {"==", Ctrl::Condition::Op::Equal},        {"!=", Ctrl::Condition::Op::NotEqual}};
        // Words are compared whole, so ">=" can't be taken for ">" although that entry comes
        // first.
        auto it =
            std::find_if(std::begin(ops), std::end(ops), [&](auto& o) { return w[1] == o.first; });
        if (it == std::end(ops)) {
            error = "condition \"" + text + "\": unknown comparison \"" + w[1] + "\"";
            return std::nullopt;
        }
        cond.op = it->second;
        try {
            // std::stof is content with a number at the start of the text, so the count of
            // characters used is compared with the word's size: "0.5x" uses 3 of 4 and is refused.
            // The throw joins stof's own exceptions, for no number or one out of range, in the
            // single handler below.
            std::size_t used = 0;
            cond.value = std::stof(w[2], &used);
            if (used != w[2].size()) throw std::invalid_argument("trailing");
        } catch (...) {
            error = "condition \"" + text + "\": \"" + w[2] + "\" is not a number";
            return std::nullopt;
        }
        return cond;
    }
    // Reached with no words, two words or more than three; "! isGrounded" with a space counts as
    // two.
    error = "condition \"" + text + "\": expected NAME, !NAME or NAME OP NUMBER";
    return std::nullopt;
}

// Builds into a local controller that is handed out only when every check has passed, so a caller
// never sees a partial one. An nlohmann::json object iterates by sorted key, so parameters, clips
// and states are stored in name order and not in the order of the file. Transitions come from a
// list and do keep their written order within each group.
std::optional<Ctrl> ParseAnimatorController(
    const json& j, const std::string& name,
    const std::function<SpriteRef(const std::string&)>& sprite, std::string& error) {
    if (!j.is_object()) {
        error = "expected a JSON object";
        return std::nullopt;
    }
    Ctrl c;
    c.name = name;
    if (j.contains("parameters")) {
        if (!j["parameters"].is_object()) {
            error = "\"parameters\" must be an object of name: type";
            return std::nullopt;
        }
        for (const auto& [pname, entry] : j["parameters"].items()) {
            Ctrl::Parameter p;
            p.name = pname;
            // The type may be given directly, as in "speed": "float", or inside an object that can
            // also carry a default. Any other kind of entry leaves the text empty and fails the
            // checks below.
            std::string type = entry.is_string()   ? entry.get<std::string>()
                               : entry.is_object() ? entry.value("type", std::string())
                                                   : std::string();
            if (type == "float")
                p.type = Ctrl::ParamType::Float;
            else if (type == "bool")
                p.type = Ctrl::ParamType::Bool;
            else if (type == "trigger")
                p.type = Ctrl::ParamType::Trigger;
            else {
                error = "parameter \"" + pname + "\": type must be float, bool or trigger";
                return std::nullopt;
            }
            // The default must match the declared type. A trigger has no branch here, so giving
            // one a default is an error.
            if (entry.is_object() && entry.contains("default")) {
                const json& d = entry["default"];
                if (p.type == Ctrl::ParamType::Float && d.is_number())
                    p.defaultFloat = d.get<float>();
                else if (p.type == Ctrl::ParamType::Bool && d.is_boolean())
                    p.defaultBool = d.get<bool>();
                else {
                    error = "parameter \"" + pname + "\": default " + d.dump() +
                            " does not fit its type";
                    return std::nullopt;
                }
            }
            c.parameters.push_back(std::move(p));
        }
    }
    // Maps a clip's name to its position in c.clips, for the states to look up.
    std::map<std::string, int> clipIndex;
    if (j.contains("clips")) {
        if (!j["clips"].is_object()) {
            error = "\"clips\" must be an object of name: clip";
            return std::nullopt;
        }
        for (const auto& [cname, entry] : j["clips"].items()) {
            AnimationClip clip;
            if (!ReadClip(cname, entry, sprite, clip, error)) return std::nullopt;
            // Taken before the push, when the size equals the index the clip is about to get.
            clipIndex[cname] = static_cast<int>(c.clips.size());
            c.clips.push_back(std::move(clip));
        }
    }
    if (!j.contains("states") || !j["states"].is_object() || j["states"].empty()) {
        error = "\"states\" must be an object with at least one state";
        return std::nullopt;
    }
    for (const auto& [sname, entry] : j["states"].items()) {
        if (sname == "any") {
            error = "\"any\" is reserved for any-state transitions; name the state otherwise";
            return std::nullopt;
        }
        Ctrl::State s;
        s.name = sname;
        // A state uses the clip of its own name unless it names another. clipNamed remembers which
        // case it was: a state "idle" with a null entry may go without a clip when none is called
        // "idle", but "idle": "rest" fails if there is no clip "rest".
        std::string clip = sname;
        bool clipNamed = false;
        if (entry.is_object()) {
            if (entry.contains("clip")) {
                if (!entry["clip"].is_string()) {
                    error = "state \"" + sname + "\": clip must be a clip name";
                    return std::nullopt;
                }
                clip = entry["clip"].get<std::string>();
                clipNamed = true;
            }
            if (entry.contains("speed")) {
                if (!entry["speed"].is_number() || entry["speed"].get<double>() < 0) {
                    error = "state \"" + sname + "\": speed must be a number >= 0";
                    return std::nullopt;
                }
                s.speed = entry["speed"].get<float>();
            }
        } else if (entry.is_string()) {
            clip = entry.get<std::string>();
            clipNamed = true;
        } else if (!entry.is_null()) {
            error =
                "state \"" + sname + "\": expected {\"clip\": NAME, \"speed\": N} or a clip name";
            return std::nullopt;
        }
        auto it = clipIndex.find(clip);
        if (it != clipIndex.end())
            s.clip = it->second;
        else if (clipNamed) {
            error = "state \"" + sname + "\": no clip named \"" + clip + "\"";
            return std::nullopt;
        }
        c.states.push_back(std::move(s));
    }
    // The sorted order of the states says nothing about which comes first in play, so several
    // states need an explicit entry. With just one the key may be left out, and entryState keeps
    // its default.
    if (j.contains("entry")) {
        if (!j["entry"].is_string() || c.FindState(j["entry"].get<std::string>()) < 0) {
            error = "entry " + j["entry"].dump() + " is not one of the states";
            return std::nullopt;
        }
        c.entryState = c.FindState(j["entry"].get<std::string>());
    } else if (c.states.size() > 1) {
        error = "\"entry\" must name the first state when there are several";
        return std::nullopt;
    }
    // Kept apart so that the any-state transitions can be put ahead of the others. The animator
    // takes the first transition that holds, so one from "any" wins over one from the current
    // state, and within each group the earlier one in the file wins.
    std::vector<Ctrl::Transition> any, fromState;
    if (j.contains("transitions")) {
        if (!j["transitions"].is_array()) {
            error = "\"transitions\" must be a list";
            return std::nullopt;
        }
        int n = 0;
        for (const auto& t : j["transitions"]) {
            // Transitions are counted from 0 in messages, so the first in the list is "transition
            // 0".
            std::string where = "transition " + std::to_string(n++) + ": ";
            if (!t.is_object() || !t.contains("from") || !t["from"].is_string() ||
                !t.contains("to") || !t["to"].is_string()) {
                error = where + "needs \"from\" (a state or \"any\") and \"to\" (a state)";
                return std::nullopt;
            }
            Ctrl::Transition tr;
            std::string from = t["from"].get<std::string>(), to = t["to"].get<std::string>();
            // -1 stands for any state, but FindState is also negative for an unknown name. That is
            // why the check below looks at the text as well as the index.
            tr.from = from == "any" ? -1 : c.FindState(from);
            tr.to = c.FindState(to);
            if (from != "any" && tr.from < 0) {
                error = where + "no state \"" + from + "\"";
                return std::nullopt;
            }
            if (tr.to < 0) {
                error = where + "no state \"" + to + "\"";
                return std::nullopt;
            }
            if (t.contains("conditions")) {
                if (!t["conditions"].is_array()) {
                    error = where + "conditions must be a list of texts";
                    return std::nullopt;
                }
                for (const auto& k : t["conditions"]) {
                    if (!k.is_string()) {
                        error = where + "a condition must be a text, got " + k.dump();
                        return std::nullopt;
                    }
                    // ParseCondition leaves a message that knows only the condition, so the
                    // transition's number is put in front of it here.
                    auto cond = ParseCondition(k.get<std::string>(), c, error);
                    if (!cond) {
                        error = where + error;
                        return std::nullopt;
                    }
                    tr.conditions.push_back(*cond);
                }
            }
            if (t.contains("exitTime")) {
                if (!t["exitTime"].is_number() || t["exitTime"].get<double>() < 0) {
                    error = where + "exitTime must be a number >= 0 (1 = one play of the clip)";
                    return std::nullopt;
                }
                // The time is measured in plays of the clip, not seconds: 1.5 on a clip of 0.4 s
                // is reached after 0.6 s of playback. The flag is separate, so that 0 is still a
                // given exit time.
                tr.hasExitTime = true;
                tr.exitTime = t["exitTime"].get<float>();
            }
            if (t.contains("toSelf")) {
                if (!t["toSelf"].is_boolean()) {
                    error = where + "toSelf must be true or false";
                    return std::nullopt;
                }
                // The animator looks at this only for transitions from "any". One that names the
                // same state as both "from" and "to" is not held back by it.
                tr.canTransitionToSelf = t["toSelf"].get<bool>();
            }
            if (t.contains("except")) {
                if (from != "any" || !t["except"].is_array()) {
                    error = where + "\"except\" is a list of states, for transitions from \"any\"";
                    return std::nullopt;
                }
                // Names are resolved to indices, which the animator compares with its current
                // state. An unknown one is an error, so a misspelt exception doesn't go unnoticed.
                for (const auto& e : t["except"]) {
                    int s = e.is_string() ? c.FindState(e.get<std::string>()) : -1;
                    if (s < 0) {
                        error = where + "except: no state " + e.dump();
                        return std::nullopt;
                    }
                    tr.except.push_back(s);
                }
            }
            // An empty list of conditions counts as fulfilled in the animator, so without an exit
            // time nothing would ever hold the transition back.
            if (!tr.hasExitTime && tr.conditions.empty()) {
                error = where + "needs conditions or an exitTime (it would fire every frame)";
                return std::nullopt;
            }
            (tr.from < 0 ? any : fromState).push_back(std::move(tr));
        }
    }
    c.transitions = std::move(any);
    c.transitions.insert(c.transitions.end(), fromState.begin(), fromState.end());
    return c;
}

// Adds the file handling around ParseAnimatorController. The name becomes part of a path, so one
// containing a slash or ".." is refused before the path is built.
std::optional<Ctrl> LoadAnimatorController(
    const std::string& dir, const std::string& name,
    const std::function<SpriteRef(const std::string&)>& sprite, std::string& error) {
    if (name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
        error = "\"" + name + "\" is not a plain controller name";
        return std::nullopt;
    }
    std::string path = dir + "/" + name + ".json";
    TextFile text = ReadTextFile(path);
    if (!text.ok()) {
        error = "cannot read " + path + ": it " + text.reason;
        return std::nullopt;
    }
    JsonTextError why;
    std::optional<json> j = ParseJsonText(text.text, why);
    if (!j) {
        error = path + " is not valid JSON (" + why.text + ")";
        return std::nullopt;
    }
    auto c = ParseAnimatorController(*j, name, sprite, error);
    // Puts the file in front of the parser's message, so that it reads from the outside in: the
    // path, then the transition, then the fault.
    if (!c) error = path + ": " + error;
    return c;
}

}  // namespace kelp
