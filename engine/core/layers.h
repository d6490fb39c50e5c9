#pragma once
// The 32 object layers, by index and by name. Collision queries take masks of them. The engine
// names none: the game defines its layers when it registers its types, before any engine reads a
// scene, and every engine of the process sees the same names (see Define).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelp {

using LayerMask = uint32_t;

class Layers {
  public:
    static constexpr int kCount = 32;
    /// Index of the named layer, or nullopt.
    static std::optional<int> Index(std::string_view name);
    static const std::string& Name(int index);
    /// Names a layer (project set-up, before engines run); an empty name frees it. Naming a layer
    /// what it is already called changes nothing, so that a game registered again while another
    /// engine reads scenes on a worker thread writes nothing under it.
    static void Define(int index, std::string name);
    /// The defined names, by index.
    static std::vector<std::string> Defined();
    /// Mask of the named layers; unknown names are skipped.
    static LayerMask Mask(std::initializer_list<std::string_view> names);

  private:
    static std::array<std::string, kCount>& names();
};

}  // namespace kelp
