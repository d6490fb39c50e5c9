#pragma once
// Named assets (sprites, clips, controllers, fonts) shared by everything that refers to them.
// Each asset type is loaded by a loader its module installs; without one, an asset is just its
// name, which is all that headless game logic needs.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>

namespace kelp {

class AssetLibrary {
  public:
    template <class T>
    using Loader = std::function<std::shared_ptr<const T>(const std::string& name)>;

    template <class T>
    void SetLoader(Loader<T> loader) {
        loaders_[typeid(T)] = std::move(loader);
    }

    /// The asset of type T named `name`, loaded once. Null for an empty name or a failed load.
    template <class T>
    std::shared_ptr<const T> Get(const std::string& name) {
        if (name.empty()) return nullptr;
        auto& slot = cache_[{std::type_index(typeid(T)), name}];
        if (slot.has_value()) return std::any_cast<std::shared_ptr<const T>>(slot);
        std::shared_ptr<const T> asset;
        auto it = loaders_.find(typeid(T));
        if (it != loaders_.end()) {
            asset = std::any_cast<Loader<T>&>(it->second)(name);
        } else {
            auto made = std::make_shared<T>();
            made->name = name;
            asset = std::move(made);
        }
        slot = asset;
        return asset;
    }

  private:
    std::map<std::type_index, std::any> loaders_;
    std::map<std::pair<std::type_index, std::string>, std::any> cache_;
};

}  // namespace kelp
