#pragma once
// The web pages of a password reset: the form (a new password twice), the page after it, and
// the page for a link that can no longer be used. Plain HTML with nothing to load: the pages
// are served under a policy that allows no script, style or image.
#include <string>
#include <string_view>

namespace kelp::server {

/// Text safe inside HTML content and attribute values.
std::string EscapeHtml(std::string_view text);

/// The form posting to /reset; `problem` (may be empty) says what was wrong with the last try.
std::string ResetFormPage(std::string_view token, std::string_view csrf, std::string_view problem);

std::string ResetDonePage();

/// A page with a title and one line, for links that no longer work and refused posts.
std::string ResetMessagePage(std::string_view title, std::string_view text);

}  // namespace kelp::server
