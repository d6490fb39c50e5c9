#pragma once
// Builds objects from descriptions (scene files, templates): components by registered type
// name, fields by their exact names, object references once the whole batch exists.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/type_registry.h"

namespace kelp {

class Engine;
class GameObject;

class ObjectBuilder {
  public:
    ObjectBuilder(Engine& engine, std::string context);

    /// Builds one description and its children under `parent`. The objects exist and can be
    /// found, but no hook has run yet. Null (logged) for a description that is not an object.
    GameObject* Build(const nlohmann::json& description, GameObject* parent);
    /// Fills object references, then marks the batch ready for its hooks. Returns the number
    /// of errors logged while building.
    int Finish();
    const std::vector<GameObject*>& roots() const { return roots_; }

  private:
    GameObject* BuildOne(const nlohmann::json& description, GameObject* parent, int depth);
    /// An object by name or path: inside `scope` first (when given), then in the batch, then
    /// among the objects that already exist.
    GameObject* Resolve(const std::string& path, GameObject* scope) const;
    void Fail(const std::string& where, const std::string& what);

    Engine& engine_;
    std::string context_;
    std::vector<GameObject*> created_;
    std::vector<GameObject*> roots_;
    std::vector<GameObject*> scopes_;  // template copies being built, innermost last
    std::vector<std::function<void(std::string&)>> deferred_;
    std::vector<std::string> deferredWhere_;
    FieldContext ctx_;
    int errors_ = 0;
};

/// An instance description with its "template" chain resolved into one description.
nlohmann::json ResolveTemplates(Engine& engine, const nlohmann::json& description,
                                std::string& error);

}  // namespace kelp
