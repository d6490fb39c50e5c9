#pragma once
// Which form of a map property a component field takes: each candidate value is read into a
// scratch component of the field's type with the field's own reader, so a level that loads
// here builds with the same values later (references are only checked for their form; the
// objects they name are checked by the map loader).
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/asset_library.h"
#include "engine/core/object_template.h"
#include "engine/core/type_registry.h"

namespace kelp::tiled {

class FieldFitter {
  public:
    FieldFitter(const Registry& registry, const std::string& contentDir);

    /// A registered component type that data can create, or null.
    const ComponentType* Type(const std::string& name) const;

    /// The first candidate that `type.field` reads; nullopt with the first candidate's
    /// complaint when none does.
    std::optional<nlohmann::json> Fit(const ComponentType& type, const std::string& field,
                                      const std::vector<nlohmann::json>& candidates,
                                      std::string& error);

    /// Whether the field points at objects (object references, lists of them): its reader
    /// leaves a fill for later when given an object name.
    bool HoldsReferences(const ComponentType& type, const std::string& field);

  private:
    const Registry& registry_;
    AssetLibrary assets_;             // names only: asset files are checked when the level is built
    TemplateLibrary templates_;       // template fields must name templates that exist
    TemplateLibrary probeTemplates_;  // only the probe name, so that probing logs nothing
    std::map<const ComponentType*, std::shared_ptr<Component>> scratch_;
    std::vector<std::function<void(std::string&)>> deferred_;
    std::map<std::pair<const ComponentType*, std::string>, bool> holdsReferences_;

    /// Reads `value` into the scratch component; `fills` is how many fills it left.
    bool Read(const ComponentType& type, const FieldBinding& f, const nlohmann::json& value,
              std::string& err, std::size_t& fills, TemplateLibrary& templates);
};

}  // namespace kelp::tiled
