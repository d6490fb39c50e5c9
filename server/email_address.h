#pragma once
// E-mail addresses as accounts hold them: kept as typed, compared by their ASCII-lower-cased
// form. Only plain ASCII addresses are accepted, which also keeps every byte that reaches a
// mail header printable and free of line breaks.
#include <string>
#include <string_view>

namespace kelp::server {

/// A local part of letters, digits and !#$%&'*+-/=?^_`{|}~ in dot-separated runs (at most
/// 64), an @, and a host name of at least two labels (letters, digits, inner hyphens; each at
/// most 63, a top label not all digits); 254 characters in all.
bool IsWellFormedEmail(std::string_view email);

/// The address with A-Z turned into a-z and every other byte kept: the form that is unique.
std::string LowerEmail(std::string_view email);

/// "j***@example.com": for logs, which never carry a whole address.
std::string MaskEmail(std::string_view email);

}  // namespace kelp::server
