#pragma once
// Shared by both backends so a wrong-type read reads the same in every log.
#include <string_view>

#include "engine/core/log.h"

namespace kelp::store_detail {

/// One warning line for a read that found a value of another type than asked for.
inline void WarnWrongType(std::string_view key, std::string_view held, std::string_view wanted) {
    log::Warn("store: key \"{}\" holds {}, read as {}; returning the default", key, held, wanted);
}

inline constexpr std::string_view kInteger = "an integer";
inline constexpr std::string_view kText = "a text";

}  // namespace kelp::store_detail
