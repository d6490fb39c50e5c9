/*
 * Reads a script of ad outcomes, one request per line. Each line is split into words, and its
 * first word decides how the rest is checked. Load and show outcomes are appended to a queue for
 * their ad kind, so taking them from the front replays them in script order. The result is built
 * aside and handed over only when all lines are good.
 */
#include "platform/ads/ad_script.h"

#include <charconv>
#include <sstream>
#include <vector>

namespace kelp {

namespace {

// Runs of spaces and tabs separate words and never yield an empty one; a blank line gives an empty
// list.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::optional<AdKind> Kind(const std::string& w) {
    if (w == "interstitial") return AdKind::Interstitial;
    if (w == "rewarded") return AdKind::Rewarded;
    if (w == "banner") return AdKind::Banner;
    return std::nullopt;
}

std::optional<int> Frames(const std::string& w) {
    int n = 0;
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), n);
    // The number must fill the whole word: "12x" stops early and is refused, as are "-1" and a
    // value too large for int.
    if (ec != std::errc() || end != w.data() + w.size() || n < 0 || n > 1'000'000)
        return std::nullopt;
    return n;
}

// Needs at least one word in w. On failure, lines parsed earlier stay in the script, which the
// caller then discards.
bool ParseLine(const std::vector<std::string>& w, AdScript& script, std::string& why) {
    if (w[0] == "init") {
        if (w.size() != 2)
            return why = "init takes one word: ok, fail, never or unsupported", false;
        if (script.init) return why = "a second init line", false;
        if (w[1] == "ok")
            script.init = AdScript::Init::Ok;
        else if (w[1] == "fail")
            script.init = AdScript::Init::Fail;
        else if (w[1] == "never")
            script.init = AdScript::Init::Never;
        else if (w[1] == "unsupported")
            script.init = AdScript::Init::Unsupported;
        else
            return why = "unknown init outcome \"" + w[1] + "\"", false;
        return true;
    }
    if (w[0] == "load") {
        // The word count is tested before w[1] is read, so a line that is too short or too long
        // gets the same message as an unknown kind.
        auto kind = w.size() == 3 ? Kind(w[1]) : std::nullopt;
        if (!kind)
            return why = "load takes a kind (interstitial, rewarded, banner) and an outcome", false;
        AdScript::Load outcome;
        if (w[2] == "ok")
            outcome = AdScript::Load::Ok;
        else if (w[2] == "no-fill")
            outcome = AdScript::Load::NoFill;
        else if (w[2] == "error")
            outcome = AdScript::Load::Error;
        else
            return why = "unknown load outcome \"" + w[2] + "\"", false;
        script.loads[*kind].push_back(outcome);
        return true;
    }
    if (w[0] == "show") {
        // Three words are enough here because "error" has no frame count; the other outcomes need
        // a fourth word, checked below. Banners have no full-screen show to script.
        auto kind = w.size() >= 3 ? Kind(w[1]) : std::nullopt;
        if (!kind || *kind == AdKind::Banner)
            return why = "show takes a kind (interstitial or rewarded) and an outcome", false;
        AdScript::Show show;
        const std::string& o = w[2];
        if (o == "error") {
            if (w.size() != 3) return why = "show ... error takes no frame count", false;
            show.outcome = AdScript::Show::Outcome::Error;
        } else {
            if (o == "complete")
                show.outcome = AdScript::Show::Outcome::Complete;
            else if (o == "skip")
                show.outcome = AdScript::Show::Outcome::Skip;
            else if (o == "other-unit")
                show.outcome = AdScript::Show::Outcome::OtherUnit;
            else
                return why = "unknown show outcome \"" + o + "\"", false;
            // "show rewarded complete 3" has four words and gives 3 frames; "show rewarded
            // complete" has three and is refused for its missing count.
            auto n = w.size() == 4 ? Frames(w[3]) : std::nullopt;
            if (!n) return why = "show ... " + o + " needs a frame count from 0 to 1000000", false;
            show.frames = *n;
        }
        script.shows[*kind].push_back(show);
        return true;
    }
    return why = "unknown request \"" + w[0] + "\" (init, load or show)", false;
}

}  // namespace

bool ParseAdScript(std::string_view text, AdScript& out, std::string& error) {
    if (text.size() > kMaxAdScriptBytes) {
        error = "the ad script is larger than " + std::to_string(kMaxAdScriptBytes) + " bytes";
        return false;
    }
    AdScript script;
    std::istringstream in{std::string(text)};
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before blank and comment lines are skipped, so the number in a message matches
        // the line in the text.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto words = Words(line);
        // Only a '#' that begins the first word makes a comment; after a request it counts as an
        // extra word, and the line is refused.
        if (words.empty() || words[0][0] == '#') continue;
        std::string why;
        if (!ParseLine(words, script, why)) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    // Reached only without a fault; a failed parse leaves the caller's script as it was.
    out = std::move(script);
    return true;
}

}  // namespace kelp
