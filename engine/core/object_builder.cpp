/*
 * Turns JSON descriptions into live objects in two stages. Build merges each description with its
 * templates, creates the object, reads its settings and components, then does the same for the
 * children; reads that must wait are collected in deferred_. Finish, called after the last Build,
 * runs those and then marks the batch built. Mistakes in a description are logged and counted and
 * the rest is still built, so one bad field does not lose an object. Scopes decide which of
 * several objects with the same name a reference means.
 */
#include "engine/core/object_builder.h"

#include "engine/core/engine.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/scene_file.h"

namespace kelp {

using json = nlohmann::json;

ObjectBuilder::ObjectBuilder(Engine& engine, std::string context)
    : engine_(engine), context_(std::move(context)) {
    ctx_.assets = &engine.assets();
    ctx_.templates = &engine.templates();
    // Looks without a scope; BuildOne replaces this for each object it builds.
    ctx_.findObject = [this](const std::string& path) { return Resolve(path, nullptr); };
}

void ObjectBuilder::Fail(const std::string& where, const std::string& what) {
    ++errors_;
    log::Error("{}: {}: {}", context_, where, what);
}

// Climbs the template chain one step per turn. If the description names b and b names a, the first
// turn merges with b's data and puts a in "template", and the second turn merges with a's data.
json ResolveTemplates(Engine& engine, const json& description, std::string& error) {
    json desc = description;
    for (int depth = 0; desc.is_object() && desc.contains("template"); ++depth) {
        // Depths 0 to 16 allow 17 merges; a template that leads back to itself is stopped here
        // instead of looping for ever.
        if (depth > 16) {
            error = "templates nest too deeply (a template that uses itself?)";
            return desc;
        }
        if (!desc["template"].is_string()) {
            error = "\"template\" must be a template name";
            // Dropping the bad key lets the rest of the description still be built.
            desc.erase("template");
            break;
        }
        std::string name = desc["template"].get<std::string>();
        TemplateRef t = engine.templates().Get(name);
        if (!t) {
            error = "no template named \"" + name + "\"";
            desc.erase("template");
            break;
        }
        json merged = MergeOverTemplate(t->data, desc);
        // The template's own parent has to take the place of the name just used, or the next turn
        // would not move up the chain.
        if (t->data.contains("template")) merged["template"] = t->data["template"];
        desc = std::move(merged);
    }
    return desc;
}

GameObject* ObjectBuilder::Build(const json& description, GameObject* parent) {
    GameObject* o = BuildOne(description, parent, 0);
    if (o) roots_.push_back(o);
    return o;
}

GameObject* ObjectBuilder::BuildOne(const json& description, GameObject* parent, int depth) {
    if (!description.is_object()) {
        Fail("an object description", "expected an object, got " + JsonKind(description));
        return nullptr;
    }
    // The root is depth 0, so 64 levels of children below it are accepted.
    if (depth > 64) {
        Fail("an object description", "objects nest too deeply");
        return nullptr;
    }
    std::string templError;
    json desc = ResolveTemplates(engine_, description, templError);
    // Keys are checked before they are read: json::value throws on a wrong type.
    const bool nameIsText = !desc.contains("name") || desc["name"].is_string();
    std::string name = nameIsText ? desc.value("name", std::string("GameObject")) : "GameObject";
    std::string where = "object \"" + name + "\"";
    if (!nameIsText) Fail(where, "\"name\" must be a text, got " + desc["name"].dump());
    if (!templError.empty()) Fail(where, templError);
    if (desc.contains("persistent") && !desc["persistent"].is_boolean())
        Fail(where, "\"persistent\" must be true or false");

    GameObject* o = engine_.NewObject(name, parent).get();
    // Creation order matters: Resolve takes the first match in this list.
    created_.push_back(o);
    std::string err;
    FieldContext& ctx = ctx_;
    ctx.deferred = &deferred_;
    // Names in a template copy (or a root object) mean its own parts first, so that every
    // copy of a template points into itself and not into the first copy.
    const bool scoped = depth == 0 || description.contains("template");
    if (scoped) scopes_.push_back(o);
    // A child without a template of its own shares the scope of the nearest object above it that
    // opened one.
    GameObject* scope = scopes_.empty() ? nullptr : scopes_.back();
    // Bound to this object's scope and overwritten by the next BuildOne, which is why the object's
    // own fields are read before its children are built.
    ctx.findObject = [this, scope](const std::string& path) { return Resolve(path, scope); };

    if (desc.contains("tag")) {
        if (desc["tag"].is_string())
            o->tag = desc["tag"].get<std::string>();
        else
            Fail(where, "\"tag\" must be a text");
    }
    if (desc.contains("layer")) {
        const json& l = desc["layer"];
        if (l.is_number_integer() && l.get<int>() >= 0 && l.get<int>() < Layers::kCount) {
            o->layer = l.get<int>();
        } else if (l.is_string() && Layers::Index(l.get<std::string>())) {
            o->layer = *Layers::Index(l.get<std::string>());
        } else {
            Fail(where, "unknown layer " + l.dump());
        }
    }
    if (desc.contains("active")) {
        if (desc["active"].is_boolean())
            o->activeSelf_ = desc["active"].get<bool>();
        else
            Fail(where, "\"active\" must be true or false");
    }
    if (desc.contains("position") &&
        !FieldCodec<Vec3>::Read(desc["position"], o->transform().localPosition, ctx, err))
        Fail(where, "position: " + err);
    if (desc.contains("rotation") &&
        !FieldCodec<float>::Read(desc["rotation"], o->transform().localRotation, ctx, err))
        Fail(where, "rotation: " + err);
    if (desc.contains("scale")) {
        Vec3 s{1, 1, 1};
        if (FieldCodec<Vec3>::Read(desc["scale"], s, ctx, err)) {
            const json& given = desc["scale"];
            // With no z given, whatever the reader left there becomes 1: [2, 3] scales by (2, 3,
            // 1).
            if (given.is_array() ? given.size() == 2 : !given.contains("z")) s.z = 1;
            o->transform().localScale = s;
        } else {
            Fail(where, "scale: " + err);
        }
    }

    if (desc.contains("components")) {
        if (!desc["components"].is_array()) {
            Fail(where, "\"components\" must be a list");
        } else {
            for (const json& cd : desc["components"]) {
                if (!cd.is_object() || !cd.contains("type") || !cd["type"].is_string()) {
                    Fail(where, "a component needs a component type name, got " +
                                    (cd.is_object() && cd.contains("type") ? cd["type"].dump()
                                                                           : cd.dump()));
                    continue;
                }
                std::string typeName = cd["type"].get<std::string>();
                const ComponentType* type = engine_.registry().Find(typeName);
                if (!type) {
                    Fail(where, "unknown component type \"" + typeName + "\"");
                    continue;
                }
                if (!type->create) {
                    Fail(where, "component type \"" + typeName + "\" cannot be created from data");
                    continue;
                }
                std::shared_ptr<Component> c = type->create();
                c->type_ = type;
                if (cd.contains("enabled")) {
                    if (cd["enabled"].is_boolean())
                        c->enabled_ = cd["enabled"].get<bool>();
                    else
                        Fail(where, typeName + ": \"enabled\" must be true or false");
                }
                if (cd.contains("fields")) {
                    if (!cd["fields"].is_object()) {
                        Fail(where, typeName + ": \"fields\" must be an object");
                    } else {
                        for (auto& [field, value] : cd["fields"].items()) {
                            const FieldBinding* f = type->FindField(field);
                            if (!f) {
                                Fail(where, typeName + " has no field \"" + field + "\"");
                                continue;
                            }
                            // One field may queue several deferred reads or none. Adding one place
                            // per new entry keeps deferredWhere_ in step with deferred_, so that
                            // Finish can name the field by index.
                            std::size_t before = deferred_.size();
                            if (!f->read(*c, value, ctx, err))
                                Fail(where, typeName + "." + field + ": " + err);
                            for (std::size_t i = before; i < deferred_.size(); ++i)
                                deferredWhere_.push_back(where + ": " + typeName + "." + field);
                        }
                    }
                }
                c->object_ = o;
                o->components_.push_back(std::move(c));
            }
        }
    }
    if (desc.contains("children")) {
        if (!desc["children"].is_array()) {
            Fail(where, "\"children\" must be a list");
        } else {
            // A null result is ignored: a bad child has been logged already, and its siblings are
            // still built.
            for (const json& ch : desc["children"]) BuildOne(ch, o, depth + 1);
        }
    }
    if (scoped) scopes_.pop_back();
    return o;
}

// Splits the path at its first slash. For Door/Handle the head is Door: a scope named Door is
// asked for its child Handle, a scope with another name for the whole path. A path without a slash
// is all head and matches the object itself.
GameObject* ObjectBuilder::Resolve(const std::string& path, GameObject* scope) const {
    auto slash = path.find('/');
    std::string head = path.substr(0, slash);
    if (scope) {
        if (scope->name == head) {
            if (slash == std::string::npos) return scope;
            if (GameObject* c = scope->FindChild(path.substr(slash + 1))) return c;
        } else if (GameObject* c = scope->FindChild(path)) {
            return c;
        }
    }
    for (GameObject* o : created_) {
        if (o->name != head) continue;
        if (slash == std::string::npos) return o;
        // If this object has no such child, the search goes on to the next one of the same name.
        if (GameObject* c = o->FindChild(path.substr(slash + 1))) return c;
    }
    // Objects that already exist (persistent ones) can be referred to as well.
    for (GameObject* o : engine_.AllObjects()) {
        // An object marked for removal would leave a reference that soon reads as null, so it is
        // passed over.
        if (o->name != head || o->markedForRemoval()) continue;
        if (slash == std::string::npos) return o;
        if (GameObject* c = o->FindChild(path.substr(slash + 1))) return c;
    }
    return nullptr;
}

int ObjectBuilder::Finish() {
    for (std::size_t i = 0; i < deferred_.size(); ++i) {
        std::string err;
        deferred_[i](err);
        if (!err.empty()) Fail(i < deferredWhere_.size() ? deferredWhere_[i] : "a reference", err);
    }
    deferred_.clear();
    deferredWhere_.clear();
    for (GameObject* o : created_) o->built_ = true;
    // The count is not reset, so it covers everything this builder has logged since it was made.
    return errors_;
}

}  // namespace kelp
