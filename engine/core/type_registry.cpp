/*
 * Turns JSON values into error phrases and float lists, and resolves component types, fields and
 * operations by name or type id. Field and operation lookups climb from a type through its `base`
 * chain, so the entry nearest the starting type wins. An operation's argument kind selects one of
 * three callables, and Call asks Takes before it invokes one. Failed reads return false with the
 * reason in `err`, while failed lookups return null.
 */
#include "engine/core/type_registry.h"

namespace kelp {

std::string JsonKind(const json& j) {
    switch (j.type()) {
        case json::value_t::null:
            return "nothing";
        case json::value_t::boolean:
            return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "an integer";
        case json::value_t::number_float:
            return "a number";
        case json::value_t::string:
            return "a text";
        case json::value_t::array:
            return "a list";
        case json::value_t::object:
            return "an object";
        default:
            return "an unreadable value";
    }
}

// On failure `out` may already hold the numbers before the bad one, so the Vec2, Vec3 and Color
// codecs pass a scratch array and copy it only on success. `keys` needs at least maxCount
// characters, one per slot.
bool ReadFloats(const json& j, float* out, int minCount, int maxCount, const char* keys,
                std::string& err) {
    if (j.is_array()) {
        int n = static_cast<int>(j.size());
        // Also keeps the loop below within `out`. With limits 2 and 3, a list of four fails with
        // "expected 2 to 3 numbers, got 4".
        if (n < minCount || n > maxCount) {
            err = "expected " + std::to_string(minCount) +
                  (minCount == maxCount ? "" : " to " + std::to_string(maxCount)) +
                  " numbers, got " + std::to_string(n);
            return false;
        }
        for (int i = 0; i < n; ++i) {
            if (!j[i].is_number()) {
                err = "expected numbers, got " + JsonKind(j[i]);
                return false;
            }
            out[i] = j[i].get<float>();
        }
        return true;
    }
    if (j.is_object()) {
        for (int i = 0; i < maxCount; ++i) {
            std::string k(1, keys[i]);
            if (!j.contains(k)) {
                // Keys from minCount on are optional and keep the caller's preset: a Color object
                // without "a" leaves v[3] at 1.
                if (i < minCount) {
                    err = "missing \"" + k + "\"";
                    return false;
                }
                continue;
            }
            if (!j[k].is_number()) {
                err = "\"" + k + "\" is not a number";
                return false;
            }
            out[i] = j[k].get<float>();
        }
        return true;
    }
    err = "expected a list of numbers, got " + JsonKind(j);
    return false;
}

// An empty result means no path was found, which the Ref codec reports as an error.
std::string RefPath(const json& j) {
    if (j.is_string()) return j.get<std::string>();
    if (j.is_object() && j.contains("ref") && j["ref"].is_string())
        return j["ref"].get<std::string>();
    return {};
}

const FieldBinding* ComponentType::FindField(std::string_view field) const {
    for (const ComponentType* t = this; t; t = t->base) {
        auto it = t->fields.find(field);
        if (it != t->fields.end()) return &it->second;
    }
    return nullptr;
}

const OperationBinding* ComponentType::FindOperation(std::string_view op) const {
    for (const ComponentType* t = this; t; t = t->base) {
        auto it = t->operations.find(op);
        if (it != t->operations.end()) return &it->second;
    }
    return nullptr;
}

void ComponentType::Remap(Component& c, const RemapTable& table) const {
    // Unlike the lookups above, this visits the whole chain, because each type's map holds only
    // the fields registered on that type.
    for (const ComponentType* t = this; t; t = t->base)
        for (auto& [name, f] : t->fields)
            if (f.remap) f.remap(c, table);
}

Registry& Registry::Global() {
    static Registry r;
    return r;
}

const ComponentType* Registry::Find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

// The pointers in byId_ are borrowed from the entries that byName_ owns.
const ComponentType* Registry::Find(std::type_index id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

}  // namespace kelp

namespace kelp {

bool OperationBinding::Takes(const OperationArg& arg) const {
    // The case numbers depend on the order of OperationArg's alternatives: none, int, text.
    // Changing that order would make this test a different function from the one Call invokes.
    switch (arg.index()) {
        case 0:
            return static_cast<bool>(call);
        case 1:
            return static_cast<bool>(callInt);
        default:
            return static_cast<bool>(callText);
    }
}

bool OperationBinding::Call(Component& c, const OperationArg& arg) const {
    // Invoking an empty std::function would throw, so a missing kind ends here as false.
    if (!Takes(arg)) return false;
    if (const int* n = std::get_if<int>(&arg))
        callInt(c, *n);
    else if (const std::string* s = std::get_if<std::string>(&arg))
        callText(c, *s);
    else
        call(c);
    return true;
}

std::string OperationBinding::Describe() const {
    std::vector<std::string> kinds;
    if (call) kinds.emplace_back("no argument");
    if (callInt) kinds.emplace_back("a number");
    if (callText) kinds.emplace_back("a text");
    std::string out;
    // Three kinds read "no argument, a number or a text"; two are joined by " or " alone.
    for (std::size_t i = 0; i < kinds.size(); ++i)
        out += (i == 0 ? "" : i + 1 == kinds.size() ? " or " : ", ") + kinds[i];
    return out;
}

std::string DescribeArg(const OperationArg& arg) {
    if (const int* n = std::get_if<int>(&arg)) return "the number " + std::to_string(*n);
    if (std::holds_alternative<std::string>(arg)) return "a text";
    return "no argument";
}

}  // namespace kelp
