#include "engine/core/layers.h"

namespace kelp {

std::array<std::string, Layers::kCount>& Layers::names() {
    // The game's layers. Levels name them in their data; queries mask them.
    static std::array<std::string, kCount> n = [] {
        std::array<std::string, kCount> a{};
        a[0] = "Default";
        a[1] = "TransparentFX";
        a[2] = "Ignore Raycast";
        a[4] = "Water";
        a[5] = "UI";
        a[8] = "Ground";
        a[9] = "Player";
        a[10] = "Enemies";
        a[11] = "Platform";
        a[12] = "Item";
        a[13] = "Projectile";
        a[14] = "Trigger";
        return a;
    }();
    return n;
}

std::optional<int> Layers::Index(std::string_view name) {
    auto& n = names();
    for (int i = 0; i < kCount; ++i)
        if (!n[i].empty() && n[i] == name) return i;
    return std::nullopt;
}

const std::string& Layers::Name(int index) {
    static const std::string none;
    if (index < 0 || index >= kCount) return none;
    return names()[index];
}

void Layers::Define(int index, std::string name) {
    if (index >= 0 && index < kCount) names()[index] = std::move(name);
}

LayerMask Layers::Mask(std::initializer_list<std::string_view> list) {
    LayerMask m = 0;
    for (auto n : list)
        if (auto i = Index(n)) m |= 1u << *i;
    return m;
}

}  // namespace kelp
