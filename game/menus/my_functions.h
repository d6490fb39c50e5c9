#pragma once
// Small helpers the menus share.
#include <string>

namespace kelp {

class MyFunctions {
  public:
    /// A quantity field's per-character check: `addedChar` when it is an ASCII digit 0-9,
    /// else U+0000, which drops it (digits of other scripts would not parse).
    static char32_t ValidateNumberInput(const std::string& text, int charIndex, char32_t addedChar);
};

}  // namespace kelp
