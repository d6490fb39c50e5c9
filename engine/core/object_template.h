#pragma once
// Stored object descriptions from which copies are spawned (characters, effects, projectiles).
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace kelp {

struct ObjectTemplate {
    std::string name;
    nlohmann::json data;  // one object description, as in scene files
};
using TemplateRef = std::shared_ptr<const ObjectTemplate>;

/// Loads templates by name from <content>/templates/<name>.json, once each.
class TemplateLibrary {
  public:
    explicit TemplateLibrary(std::string contentDir) : dir_(std::move(contentDir)) {}
    /// The template, or null (logged once) when it is missing or malformed.
    TemplateRef Get(const std::string& name);
    /// Registers a template made in code (tests, generated content).
    TemplateRef Add(std::string name, nlohmann::json data);

  private:
    std::string dir_;
    std::map<std::string, TemplateRef> cache_;
};

}  // namespace kelp
