/*
 * Checks, lower-cases and masks e-mail addresses with plain ASCII byte tests, so the results do
 * not depend on the locale. IsWellFormedEmail splits the text at its single @ and hands the halves
 * to IsLocalPart and IsDomain. LowerEmail and MaskEmail do no such check and accept any text.
 */
#include "server/email_address.h"

#include <cstring>

namespace kelp::server {
namespace {

bool IsAtext(char c) {
    // std::strchr also matches the terminating zero of its string, so '\0' is ruled out first;
    // otherwise a zero byte would count as allowed.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr);
}

bool IsLabelChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool IsLocalPart(std::string_view s) {
    if (s.empty() || s.size() > 64 || s.front() == '.' || s.back() == '.') return false;
    char previous = '\0';
    for (char c : s) {
        if (c == '.') {
            if (previous == '.') return false;
        } else if (!IsAtext(c)) {
            return false;
        }
        previous = c;
    }
    return true;
}

bool IsDomain(std::string_view s) {
    int labels = 0;
    std::string_view last;
    while (true) {
        const std::size_t dot = s.find('.');
        // With no dot left, substr(0, npos) takes the whole rest, which makes it the last label.
        std::string_view label = s.substr(0, dot);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
            return false;
        }
        for (char c : label) {
            if (!IsLabelChar(c)) return false;
        }
        ++labels;
        last = label;
        if (dot == std::string_view::npos) break;
        s.remove_prefix(dot + 1);
    }
    bool allDigits = true;
    for (char c : last) allDigits = allDigits && c >= '0' && c <= '9';
    return labels >= 2 && !allDigits;
}

}  // namespace

bool IsWellFormedEmail(std::string_view email) {
    if (email.size() > 254) return false;
    const std::size_t at = email.find('@');
    if (at == std::string_view::npos || email.find('@', at + 1) != std::string_view::npos) {
        return false;
    }
    return IsLocalPart(email.substr(0, at)) && IsDomain(email.substr(at + 1));
}

std::string LowerEmail(std::string_view email) {
    std::string out(email);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string MaskEmail(std::string_view email) {
    const std::size_t at = email.rfind('@');
    if (at == std::string_view::npos || at == 0) return "***";
    std::string out;
    const unsigned char first = static_cast<unsigned char>(email[0]);
    // Bytes outside printable ASCII become '?', so a line break cannot split a log entry.
    out += (first >= 0x21 && first < 0x7F) ? static_cast<char>(first) : '?';
    out += "***@";
    for (unsigned char c : email.substr(at + 1)) {
        out += (c >= 0x21 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    return out;
}

}  // namespace kelp::server
