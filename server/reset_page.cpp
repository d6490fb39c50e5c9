/*
 * Builds the password reset pages as complete HTML strings. The public page functions write the
 * body, and Page wraps it in the shared head and heading. Text handed in by callers is escaped
 * once on its way into the markup, so callers pass it raw.
 */
#include "server/reset_page.h"

namespace kelp::server {
namespace {

// `body` goes in as markup, so whoever builds it escapes the text inside; the title is escaped
// here, for both places it appears.
std::string Page(std::string_view title, const std::string& body) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           EscapeHtml(title) + "</title>\n</head>\n<body>\n<h1>" + EscapeHtml(title) + "</h1>\n" +
           body + "</body>\n</html>\n";
}

}  // namespace

std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // One pass over the input, so an ampersand written here is not escaped again: a<b & c
        // becomes a&lt;b &amp; c.
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string ResetFormPage(std::string_view token, std::string_view csrf, std::string_view problem) {
    std::string body;
    if (!problem.empty())
        body += "<p id=\"problem\" role=\"alert\">" + EscapeHtml(problem) + "</p>\n";
    // The token and csrf values travel back with the post in hidden fields, and the field names
    // are what the receiver of /reset has to read. minlength and required act in the browser alone
    // and do not bind what is posted.
    body +=
        "<form method=\"post\" action=\"/reset\">\n"
        "<input type=\"hidden\" name=\"token\" value=\"" +
        EscapeHtml(token) +
        "\">\n"
        "<input type=\"hidden\" name=\"csrf\" value=\"" +
        EscapeHtml(csrf) +
        "\">\n"
        "<p><label for=\"password\">New password</label><br>\n"
        "<input type=\"password\" id=\"password\" name=\"password\" autocomplete=\"new-password\" "
        "minlength=\"8\" required></p>\n"
        "<p><label for=\"password2\">The same again</label><br>\n"
        "<input type=\"password\" id=\"password2\" name=\"password2\" "
        "autocomplete=\"new-password\" "
        "minlength=\"8\" required></p>\n"
        "<p><button type=\"submit\" id=\"submit\">Set password</button></p>\n"
        "</form>\n";
    return Page("Choose a new password", body);
}

std::string ResetDonePage() {
    return Page("Password changed",
                "<p id=\"done\">Your password has been changed. Sign in with it in the game; every "
                "device that was signed in has to sign in again.</p>\n");
}

std::string ResetMessagePage(std::string_view title, std::string_view text) {
    // The title is passed on unescaped because Page escapes it; doing it here too would show
    // "&amp;" to the reader.
    return Page(title, "<p id=\"message\">" + EscapeHtml(text) + "</p>\n");
}

}  // namespace kelp::server
