#pragma once
// The 32 object layers, by index and by name. Collision queries take masks of them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelp {

using LayerMask = uint32_t;

class Layers {
  public:
    static constexpr int kCount = 32;
    /// Index of the named layer, or nullopt.
    static std::optional<int> Index(std::string_view name);
    static const std::string& Name(int index);
    /// Names a layer (project set-up); an empty name frees it.
    static void Define(int index, std::string name);
    /// Mask of the named layers; unknown names are skipped.
    static LayerMask Mask(std::initializer_list<std::string_view> names);

  private:
    static std::array<std::string, kCount>& names();
};

}  // namespace kelp
