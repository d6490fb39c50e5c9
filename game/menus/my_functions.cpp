/*
 * Filters typed characters one by one, judging the new character alone: '7' passes, while '-', '.'
 * and a space are dropped.
 */
#include "game/menus/my_functions.h"

namespace kelp {

char32_t MyFunctions::ValidateNumberInput(const std::string& /*text*/, int /*charIndex*/,
                                          char32_t addedChar) {
    return addedChar >= U'0' && addedChar <= U'9' ? addedChar : U'\0';
}

}  // namespace kelp
