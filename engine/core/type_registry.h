#pragma once
// One registry entry per component type: how to create and copy it, its data fields by name
// (scene and level loading) and its operations by name (named messages, delayed calls, button
// bindings).
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/core/asset_library.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/object_template.h"
#include "engine/core/operation_arg.h"

namespace kelp {

using json = nlohmann::json;

/// What field readers need besides the value: where names of objects, templates and assets
/// lead, and a list of fills to run once every object of the batch exists.
struct FieldContext {
    AssetLibrary* assets = nullptr;
    TemplateLibrary* templates = nullptr;
    std::function<GameObject*(const std::string& path)> findObject;
    std::vector<std::function<void(std::string& error)>>* deferred = nullptr;
};

/// Old object or component -> its copy, for re-pointing references inside a copied hierarchy.
using RemapTable = std::unordered_map<const Object*, Object*>;

std::string JsonKind(const json& j);

template <class T, class Enable = void>
struct FieldCodec;  // Read(json, T&, ctx, error) -> bool; Remap(T&, table) is optional

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static bool Read(const json& j, T& out, FieldContext&, std::string& err) {
        using Limits = std::numeric_limits<T>;
        // Values the field cannot hold are refused rather than wrapped.
        if (j.is_number_unsigned()) {
            if (j.get<uint64_t>() <= static_cast<uint64_t>(Limits::max())) {
                out = static_cast<T>(j.get<uint64_t>());
                return true;
            }
        } else if (j.is_number_integer()) {
            int64_t v = j.get<int64_t>();
            if (v >= 0 ? static_cast<uint64_t>(v) <= static_cast<uint64_t>(Limits::max())
                       : Limits::is_signed && v >= static_cast<int64_t>(Limits::min())) {
                out = static_cast<T>(v);
                return true;
            }
        } else if (j.is_number_float()) {
            double v = j.get<double>();
            if (v != std::trunc(v)) {
                err = "expected an integer, got " + j.dump();
                return false;
            }
            // max() + 1 is a power of two, exact as a double even where max() is not.
            if (v >= static_cast<double>(Limits::min()) &&
                v < static_cast<double>(Limits::max()) + 1.0) {
                out = static_cast<T>(v);
                return true;
            }
        } else {
            err = "expected an integer, got " + JsonKind(j);
            return false;
        }
        err = "expected an integer from " + std::to_string(Limits::min()) + " to " +
              std::to_string(Limits::max()) + ", got " + j.dump();
        return false;
    }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static bool Read(const json& j, T& out, FieldContext&, std::string& err) {
        if (!j.is_number()) {
            err = "expected a number, got " + JsonKind(j);
            return false;
        }
        out = j.get<T>();
        return true;
    }
};

template <>
struct FieldCodec<bool> {
    static bool Read(const json& j, bool& out, FieldContext&, std::string& err) {
        if (!j.is_boolean()) {
            err = "expected true or false, got " + JsonKind(j);
            return false;
        }
        out = j.get<bool>();
        return true;
    }
};

template <>
struct FieldCodec<std::string> {
    static bool Read(const json& j, std::string& out, FieldContext&, std::string& err) {
        if (!j.is_string()) {
            err = "expected a text, got " + JsonKind(j);
            return false;
        }
        out = j.get<std::string>();
        return true;
    }
};

bool ReadFloats(const json& j, float* out, int minCount, int maxCount, const char* keys,
                std::string& err);

template <>
struct FieldCodec<Vec2> {
    static bool Read(const json& j, Vec2& out, FieldContext&, std::string& err) {
        float v[2] = {0, 0};
        if (!ReadFloats(j, v, 2, 2, "xy", err)) return false;
        out = {v[0], v[1]};
        return true;
    }
};

template <>
struct FieldCodec<Vec3> {
    static bool Read(const json& j, Vec3& out, FieldContext&, std::string& err) {
        float v[3] = {0, 0, 0};
        if (!ReadFloats(j, v, 2, 3, "xyz", err)) return false;
        out = {v[0], v[1], v[2]};
        return true;
    }
};

template <>
struct FieldCodec<Color> {
    static bool Read(const json& j, Color& out, FieldContext&, std::string& err) {
        float v[4] = {1, 1, 1, 1};
        if (!ReadFloats(j, v, 3, 4, "rgba", err)) return false;
        out = {v[0], v[1], v[2], v[3]};
        return true;
    }
};

/// Object references are written as the object's name or path ("Parent/Child").
std::string RefPath(const json& j);

/// A reference to an object, or to a component (or an interface a component implements) on
/// a named object, filled once every object of the batch exists.
template <class T>
struct FieldCodec<Ref<T>> {
    static bool Read(const json& j, Ref<T>& out, FieldContext& ctx, std::string& err) {
        if (j.is_null()) {
            out = nullptr;
            return true;
        }
        std::string path = RefPath(j);
        if (path.empty()) {
            err = "expected an object name, got " + JsonKind(j);
            return false;
        }
        ctx.deferred->push_back([&out, path, find = ctx.findObject](std::string& e) {
            GameObject* o = find(path);
            T* target = nullptr;
            if constexpr (std::is_same_v<T, GameObject>)
                target = o;
            else
                target = o ? o->GetComponent<T>() : nullptr;
            if (!o)
                e = "no object named \"" + path + "\"";
            else if (!target)
                e = "object \"" + path + "\" lacks the component the field needs";
            out = target;
        });
        return true;
    }
    static void Remap(Ref<T>& v, const RemapTable& m) {
        T* cur = v.get();
        if (!cur) return;
        auto it = m.find(dynamic_cast<const Object*>(cur));
        if (it != m.end()) v = dynamic_cast<T*>(it->second);
    }
};

template <>
struct FieldCodec<TemplateRef> {
    static bool Read(const json& j, TemplateRef& out, FieldContext& ctx, std::string& err) {
        if (j.is_null()) {
            out = nullptr;
            return true;
        }
        if (!j.is_string()) {
            err = "expected a template name, got " + JsonKind(j);
            return false;
        }
        out = ctx.templates->Get(j.get<std::string>());
        if (!out) err = "no template named \"" + j.get<std::string>() + "\"";
        return out != nullptr;
    }
};

/// Assets: any type with a `name` field, looked up in the asset library.
template <class A>
struct FieldCodec<std::shared_ptr<const A>> {
    static bool Read(const json& j, std::shared_ptr<const A>& out, FieldContext& ctx,
                     std::string& err) {
        if (j.is_null()) {
            out = nullptr;
            return true;
        }
        if (!j.is_string()) {
            err = "expected an asset name, got " + JsonKind(j);
            return false;
        }
        out = ctx.assets->Get<A>(j.get<std::string>());
        if (!out) err = "no asset named \"" + j.get<std::string>() + "\"";
        return out != nullptr;
    }
};

template <class T, class = void>
struct HasRemap : std::false_type {};
template <class T>
struct HasRemap<T, std::void_t<decltype(FieldCodec<T>::Remap(
                       std::declval<T&>(), std::declval<const RemapTable&>()))>> : std::true_type {
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static bool Read(const json& j, std::vector<T>& out, FieldContext& ctx, std::string& err) {
        if (!j.is_array()) {
            err = "expected a list, got " + JsonKind(j);
            return false;
        }
        // Read into a list of its own, so that a bad element leaves the field as it was.
        // Deferred fills keep references to the elements; a swap keeps them valid.
        std::vector<T> read(j.size());
        std::vector<std::function<void(std::string&)>> fills;
        auto* outer = ctx.deferred;
        ctx.deferred = &fills;
        for (std::size_t i = 0; i < j.size(); ++i) {
            if (!FieldCodec<T>::Read(j[i], read[i], ctx, err)) {
                ctx.deferred = outer;
                err = "element " + std::to_string(i) + ": " + err;
                return false;
            }
        }
        ctx.deferred = outer;
        out.swap(read);
        if (outer)
            for (auto& f : fills) outer->push_back(std::move(f));
        return true;
    }
    static void Remap(std::vector<T>& v, const RemapTable& m) {
        if constexpr (HasRemap<T>::value)
            for (auto& e : v) FieldCodec<T>::Remap(e, m);
    }
};

struct FieldBinding {
    std::function<bool(Component&, const json&, FieldContext&, std::string&)> read;
    std::function<void(Component&, const RemapTable&)> remap;  // null: holds no references
};

/// An operation by name. One name may take nothing, a number and a text, each its own function;
/// a caller with an argument reaches only the function that takes that kind.
struct OperationBinding {
    std::function<void(Component&)> call;  // null: the name needs an argument
    std::function<void(Component&, int)> callInt;
    std::function<void(Component&, const std::string&)> callText;

    bool Takes(const OperationArg& arg) const;
    /// Calls the function for `arg`'s kind; false (nothing called) when there is none.
    bool Call(Component& c, const OperationArg& arg) const;
    /// "no argument", "a number", "a text" or a list of those: what the name takes, for errors.
    std::string Describe() const;
};

/// "no argument", "the number 2" or "a text" (never the text itself: it may be a password).
std::string DescribeArg(const OperationArg& arg);

class ComponentType {
  public:
    std::string name;
    std::type_index id = typeid(void);
    const ComponentType* base = nullptr;
    std::function<std::shared_ptr<Component>()> create;                 // null: abstract
    std::function<std::shared_ptr<Component>(const Component&)> clone;  // null: not copyable
    std::map<std::string, FieldBinding, std::less<>> fields;
    std::map<std::string, OperationBinding, std::less<>> operations;

    /// A field of this type or of a base type.
    const FieldBinding* FindField(std::string_view field) const;
    const OperationBinding* FindOperation(std::string_view op) const;
    /// Re-points every reference field of `c` found in `table`.
    void Remap(Component& c, const RemapTable& table) const;
};

template <class C>
class TypeBuilder {
  public:
    explicit TypeBuilder(ComponentType& t) : t_(t) {}

    template <class F, class B>
    TypeBuilder& field(const std::string& name, F B::*member) {
        static_assert(std::is_base_of_v<B, C>);
        FieldBinding b;
        b.read = [member](Component& c, const json& j, FieldContext& ctx, std::string& err) {
            return FieldCodec<F>::Read(j, static_cast<C&>(c).*member, ctx, err);
        };
        if constexpr (HasRemap<F>::value) {
            b.remap = [member](Component& c, const RemapTable& m) {
                FieldCodec<F>::Remap(static_cast<C&>(c).*member, m);
            };
        }
        t_.fields[name] = std::move(b);
        return *this;
    }

    /// An enumeration field, read from its member name or its integer value.
    template <class E, class B>
    TypeBuilder& enumField(const std::string& name, E B::*member, std::vector<std::string> names) {
        static_assert(std::is_enum_v<E> && std::is_base_of_v<B, C>);
        FieldBinding b;
        b.read = [member, names](Component& c, const json& j, FieldContext&, std::string& err) {
            if (j.is_number_integer()) {
                int v = j.get<int>();
                if (v >= 0 && v < static_cast<int>(names.size())) {
                    static_cast<C&>(c).*member = static_cast<E>(v);
                    return true;
                }
            } else if (j.is_string()) {
                for (std::size_t i = 0; i < names.size(); ++i)
                    if (names[i] == j.get<std::string>()) {
                        static_cast<C&>(c).*member = static_cast<E>(i);
                        return true;
                    }
            }
            err = "expected one of";
            for (auto& n : names) err += " " + n;
            err += ", got " + j.dump();
            return false;
        };
        t_.fields[name] = std::move(b);
        return *this;
    }

    /// A layer mask, read from a list of layer names or a plain number.
    template <class B>
    TypeBuilder& maskField(const std::string& name, LayerMask B::*member) {
        static_assert(std::is_base_of_v<B, C>);
        FieldBinding b;
        b.read = [member](Component& c, const json& j, FieldContext&, std::string& err) {
            if (j.is_number_unsigned() || (j.is_number_integer() && j.get<long long>() >= 0)) {
                static_cast<C&>(c).*member = static_cast<LayerMask>(j.get<unsigned long long>());
                return true;
            }
            if (!j.is_array()) {
                err = "expected a list of layer names, got " + JsonKind(j);
                return false;
            }
            LayerMask m = 0;
            for (const json& n : j) {
                auto i = n.is_string() ? Layers::Index(n.get<std::string>()) : std::nullopt;
                if (!i) {
                    err = "unknown layer " + n.dump();
                    return false;
                }
                m |= 1u << *i;
            }
            static_cast<C&>(c).*member = m;
            return true;
        };
        t_.fields[name] = std::move(b);
        return *this;
    }

    /// An operation bindings and messages call by name. The same name may be registered once
    /// for each kind of argument (none, int, text).
    template <class B>
    TypeBuilder& op(const std::string& name, void (B::*fn)()) {
        static_assert(std::is_base_of_v<B, C>);
        t_.operations[name].call = [fn](Component& c) { (static_cast<C&>(c).*fn)(); };
        return *this;
    }
    template <class B>
    TypeBuilder& op(const std::string& name, void (B::*fn)(int)) {
        static_assert(std::is_base_of_v<B, C>);
        t_.operations[name].callInt = [fn](Component& c, int v) { (static_cast<C&>(c).*fn)(v); };
        return *this;
    }
    template <class B>
    TypeBuilder& op(const std::string& name, void (B::*fn)(const std::string&)) {
        static_assert(std::is_base_of_v<B, C>);
        t_.operations[name].callText = [fn](Component& c, const std::string& v) {
            (static_cast<C&>(c).*fn)(v);
        };
        return *this;
    }
    template <class B>
    TypeBuilder& op(const std::string& name, void (B::*fn)(std::string)) {
        static_assert(std::is_base_of_v<B, C>);
        t_.operations[name].callText = [fn](Component& c, const std::string& v) {
            (static_cast<C&>(c).*fn)(v);
        };
        return *this;
    }

  private:
    ComponentType& t_;
};

class Registry {
  public:
    /// The registry every engine uses.
    static Registry& Global();

    /// Registers C under `name` (again: the entry is replaced). Base must be registered first.
    template <class C, class Base = void>
    TypeBuilder<C> Register(const std::string& name) {
        static_assert(std::is_base_of_v<Component, C>);
        // Registering a name again refills its entry in place: subtypes (through `base`) and
        // live components (through their cached type) keep pointing at it.
        std::unique_ptr<ComponentType>& slot = byName_[name];
        if (slot) {
            auto old = byId_.find(slot->id);
            if (old != byId_.end() && old->second == slot.get()) byId_.erase(old);
            *slot = ComponentType{};
        } else {
            slot = std::make_unique<ComponentType>();
        }
        ComponentType* t = slot.get();
        t->name = name;
        t->id = typeid(C);
        if constexpr (!std::is_void_v<Base>) {
            static_assert(std::is_base_of_v<Base, C>);
            t->base = Find(std::type_index(typeid(Base)));
        }
        if constexpr (std::is_default_constructible_v<C> && !std::is_abstract_v<C>)
            t->create = [] {
                auto c = std::make_shared<C>();
                c->template MarkFrameHooksOf<C>();
                return c;
            };
        if constexpr (std::is_copy_constructible_v<C> && !std::is_abstract_v<C>)
            t->clone = [](const Component& c) {
                return std::make_shared<C>(static_cast<const C&>(c));
            };
        byId_[t->id] = t;
        return TypeBuilder<C>(*t);
    }

    const ComponentType* Find(std::string_view name) const;
    const ComponentType* Find(std::type_index id) const;

  private:
    std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> byName_;
    std::unordered_map<std::type_index, ComponentType*> byId_;
};

}  // namespace kelp
