#pragma once
// Easing of the progress between two waypoints.
#include <cmath>

namespace kelp {

/// x^a / (x^a + (1 - x)^a) with a = easeAmount + 1: linear for 0, slow at both ends above it.
/// The ends are exact for every strength (the formula alone gives 0/0 there when a <= 0).
inline float Ease(float x, float easeAmount) {
    if (!(x > 0)) return 0;
    if (x >= 1) return 1;
    double a = static_cast<double>(easeAmount) + 1;
    double xa = std::pow(static_cast<double>(x), a);
    double ya = std::pow(1.0 - static_cast<double>(x), a);
    double r = xa / (xa + ya);
    if (!std::isfinite(r))
        r = x < 0.5f ? 0 : x > 0.5f ? 1 : 0.5;  // both powers under- or overflowed
    return static_cast<float>(r);
}

}  // namespace kelp
