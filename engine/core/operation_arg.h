#pragma once
// What a binding or a message hands an operation: nothing, a whole number or a text.
#include <string>
#include <variant>

namespace kelp {

using OperationArg = std::variant<std::monostate, int, std::string>;

}  // namespace kelp
