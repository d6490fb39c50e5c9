#include "engine/data/tiled_fields.h"

namespace kelp::tiled {

using json = nlohmann::json;

FieldFitter::FieldFitter(const Registry& registry, const std::string& contentDir)
    : registry_(registry), templates_(contentDir) {}

const ComponentType* FieldFitter::Type(const std::string& name) const {
    const ComponentType* t = registry_.Find(name);
    return t && t->create ? t : nullptr;
}

std::optional<json> FieldFitter::Fit(const ComponentType& type, const std::string& field,
                                     const std::vector<json>& candidates, std::string& error) {
    const FieldBinding* f = type.FindField(field);
    if (!f || !type.create) {
        error = type.name + " has no field \"" + field + "\"";
        return std::nullopt;
    }
    std::shared_ptr<Component>& c = scratch_[&type];
    if (!c) c = type.create();
    FieldContext ctx;
    ctx.assets = &assets_;
    ctx.templates = &templates_;
    ctx.findObject = [](const std::string&) -> GameObject* { return nullptr; };
    ctx.deferred = &deferred_;
    std::string first;
    for (const json& v : candidates) {
        std::string err;
        bool ok = f->read(*c, v, ctx, err);
        deferred_.clear();  // the fills point into the scratch component
        if (ok) return v;
        if (first.empty()) first = err.empty() ? "cannot be read" : err;
    }
    error = first.empty() ? "has no value" : first;
    return std::nullopt;
}

}  // namespace kelp::tiled
