/*
 * Keeps one process-wide table of layer names and turns names into indices or bit masks; an empty
 * slot means an unnamed layer, and Index and Defined pass over it.
 */
#include "engine/core/layers.h"

namespace kelp {

std::array<std::string, Layers::kCount>& Layers::names() {
    static std::array<std::string, kCount> n{};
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
    // An index outside 0 to 31 is ignored.
    if (index < 0 || index >= kCount) return;
    std::string& slot = names()[index];
    if (slot != name) slot = std::move(name);
}

std::vector<std::string> Layers::Defined() {
    std::vector<std::string> out;
    for (const std::string& n : names())
        if (!n.empty()) out.push_back(n);
    return out;
}

LayerMask Layers::Mask(std::initializer_list<std::string_view> list) {
    LayerMask m = 0;
    // Index i sets bit i: names at 0 and 3 give 1 + 8 = 9.
    for (auto n : list)
        if (auto i = Index(n)) m |= 1u << *i;
    return m;
}

}  // namespace kelp
