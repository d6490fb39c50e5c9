#pragma once
// The named sorting layers, back to front. World items are sorted by layer, then by order.
// The list comes from content/render/sorting_layers.json; until it is loaded a built-in copy
// of the same names serves.
#include <string>
#include <string_view>
#include <vector>

namespace kelp {

class Engine;

class SortingLayers {
  public:
    /// The list every renderer of this engine uses.
    static SortingLayers& Of(Engine& engine);

    SortingLayers();
    /// Reads {"layers": ["Background", ..., "Default", ...]}. False with `error` (and the list
    /// unchanged) when the file is missing or malformed or lacks "Default".
    bool Load(const std::string& path, std::string& error);
    void Set(std::vector<std::string> names);

    /// Index of a layer; an unknown name counts as "Default" (logged once per name).
    int IndexOf(std::string_view name) const;
    const std::vector<std::string>& names() const { return names_; }

  private:
    std::vector<std::string> names_;
    int defaultIndex_ = 0;
    mutable std::vector<std::string> reported_;
};

}  // namespace kelp
