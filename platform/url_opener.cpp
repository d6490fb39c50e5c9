/*
 * Vets a web address by scheme, then characters, then host, and answers with the reason for a
 * refusal, or with an empty string when the address passes.
 */
#include "platform/url_opener.h"

#include <cctype>

namespace kelp {

std::string CheckWebAddress(std::string_view address) {
    auto startsWith = [&](std::string_view scheme) {
        if (address.size() < scheme.size()) return false;
        for (std::size_t i = 0; i < scheme.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(address[i])) != scheme[i]) return false;
        return true;
    };
    std::size_t hostStart = 0;
    if (startsWith("https://"))
        hostStart = 8;
    else if (startsWith("http://"))
        hostStart = 7;
    else
        return "only http and https addresses are opened, not \"" + std::string(address) + "\"";
    for (char c : address) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f)
            return "a web address has no spaces or control characters: \"" + std::string(address) +
                   "\"";
    }
    if (hostStart >= address.size() || address[hostStart] == '/' || address[hostStart] == '?' ||
        address[hostStart] == '#')
        return "the address \"" + std::string(address) + "\" names no host";
    return {};
}

}  // namespace kelp
