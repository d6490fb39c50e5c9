#pragma once
// Every currency and stock is a 32-bit signed count; sums and prices are worked out wide and
// checked against this bound before anything is asked or stored.
#include <cstdint>
#include <limits>

namespace kelp {

inline constexpr int64_t kMaxCurrency = std::numeric_limits<int32_t>::max();

/// Whether `held` + `added` still fits a count.
inline bool FitsCurrency(int64_t held, int64_t added) {
    return held + added <= kMaxCurrency && held + added >= std::numeric_limits<int32_t>::min();
}

}  // namespace kelp
