/*
 * Tests JSON values against a component field by running the field's own reader on a scratch
 * component, so the reader itself decides which form of a value fits. Fit returns the first
 * candidate that reads, and HoldsReferences feeds in a made-up name and watches for deferred
 * fills. Both go through Read, which keeps one scratch component per type and one deferred list,
 * emptied after each read.
 */
#include "engine/data/tiled_fields.h"

namespace kelp::tiled {

using json = nlohmann::json;

namespace {
// A name no template file can have.
const char* const kProbe = "\x01probe";
}  // namespace

FieldFitter::FieldFitter(const Registry& registry, const std::string& contentDir)
    : registry_(registry), templates_(contentDir), probeTemplates_("") {
    probeTemplates_.Add(kProbe, json::object());
}

const ComponentType* FieldFitter::Type(const std::string& name) const {
    const ComponentType* t = registry_.Find(name);
    return t && t->create ? t : nullptr;
}

bool FieldFitter::Read(const ComponentType& type, const FieldBinding& f, const json& value,
                       std::string& err, std::size_t& fills, TemplateLibrary& templates) {
    // The scratch component is kept between reads, so it may still hold values of an earlier
    // candidate; only the reader's verdict and the fill count are used.
    std::shared_ptr<Component>& c = scratch_[&type];
    if (!c) c = type.create();
    FieldContext ctx;
    ctx.assets = &assets_;
    ctx.templates = &templates;
    ctx.findObject = [](const std::string&) -> GameObject* { return nullptr; };
    ctx.deferred = &deferred_;
    bool ok = f.read(*c, value, ctx, err);
    fills = deferred_.size();
    deferred_.clear();  // the fills point into the scratch component
    return ok;
}

bool FieldFitter::HoldsReferences(const ComponentType& type, const std::string& field) {
    auto key = std::make_pair(&type, field);
    auto it = holdsReferences_.find(key);
    if (it != holdsReferences_.end()) return it->second;
    const FieldBinding* f = type.FindField(field);
    bool refs = false;
    if (f && type.create) {
        // The bare name suits a single reference, the one-element list a list of them. A plain
        // text field may accept the name too, but it leaves no fill and so does not count.
        for (const json& probe : {json(kProbe), json::array({kProbe})}) {
            std::string err;
            std::size_t fills = 0;
            if (Read(type, *f, probe, err, fills, probeTemplates_) && fills > 0) refs = true;
        }
    }
    holdsReferences_[key] = refs;
    return refs;
}

std::optional<json> FieldFitter::Fit(const ComponentType& type, const std::string& field,
                                     const std::vector<json>& candidates, std::string& error) {
    const FieldBinding* f = type.FindField(field);
    if (!f || !type.create) {
        error = type.name + " has no field \"" + field + "\"";
        return std::nullopt;
    }
    std::vector<std::string> errors;
    // Order decides: where several candidates would read, the earliest is returned, unchanged.
    for (const json& v : candidates) {
        std::string err;
        std::size_t fills = 0;
        if (Read(type, *f, v, err, fills, templates_)) return v;
        errors.push_back(err.empty() ? "cannot be read" : err);
    }
    // A field that wants a list says more about the list form's fault than about the text.
    if (errors.empty())
        error = "has no value";
    else if (errors.size() > 1 && errors.front().rfind("expected a list", 0) == 0)
        error = errors.back();
    else
        error = errors.front();
    return std::nullopt;
}

}  // namespace kelp::tiled
