/*
 * Turns the JSON text of the house ads into checked creatives. The document as a whole is checked
 * first, then each entry field by field, then its id against the ids before it. The first fault
 * ends the parse with a message, and the list reaches the caller only when every entry has passed.
 */
#include "platform/ads/ad_creatives.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace kelp {

bool AdCreative::Serves(AdKind kind) const {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

namespace {

// True for an empty string, so callers test for that themselves.
bool NameChars(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

// Printable ASCII or UTF-8 beyond it; no control characters (the view draws one line).
bool PlainText(std::string_view s) {
    // Without the cast, the bytes of a UTF-8 letter would be negative where char is signed, and so
    // count as control characters.
    return std::none_of(s.begin(), s.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

std::optional<AdKind> KindFromName(const std::string& name) {
    if (name == "interstitial") return AdKind::Interstitial;
    if (name == "rewarded") return AdKind::Rewarded;
    if (name == "banner") return AdKind::Banner;
    return std::nullopt;
}

// Expects a fresh creative, since kinds and frames are appended. In each "return why = ..., false"
// the comma sets the message first and then returns false.
bool ParseOne(const nlohmann::json& j, AdCreative& c, std::string& why) {
    if (!j.is_object()) return why = "is not an object", false;
    // A misspelled optional field is reported here; otherwise its default would silently apply.
    for (auto it = j.begin(); it != j.end(); ++it) {
        static const char* known[] = {"id", "kinds", "frames", "fps", "headline", "length"};
        if (std::none_of(std::begin(known), std::end(known),
                         [&](const char* k) { return it.key() == k; }))
            return why = "has an unknown field \"" + it.key() + "\"", false;
    }
    auto id = j.find("id");
    if (id == j.end() || !id->is_string()) return why = "needs a text \"id\"", false;
    // Stored before it is checked, so that the caller's message can name the creative.
    c.id = id->get<std::string>();
    if (c.id.empty() || c.id.size() > 64 || !NameChars(c.id))
        return why = "has an id that is not 1-64 letters, digits, '-', '_' or '.'", false;
    auto kinds = j.find("kinds");
    if (kinds == j.end() || !kinds->is_array() || kinds->empty() || kinds->size() > 3)
        return why = "needs \"kinds\": a list of interstitial, rewarded, banner", false;
    for (const auto& k : *kinds) {
        auto kind = k.is_string() ? KindFromName(k.get<std::string>()) : std::nullopt;
        if (!kind) return why = "has an unknown kind " + k.dump(), false;
        // A repeated kind is kept once: ["banner", "banner"] gives one entry. The limit of 3 above
        // counts the repeats too.
        if (!c.Serves(*kind)) c.kinds.push_back(*kind);
    }
    auto frames = j.find("frames");
    if (frames == j.end() || !frames->is_array() || frames->empty() || frames->size() > 16)
        return why = "needs \"frames\": 1 to 16 sprite names", false;
    for (const auto& f : *frames) {
        if (!f.is_string() || f.get<std::string>().empty() || f.get<std::string>().size() > 64 ||
            !NameChars(f.get<std::string>()))
            return why = "has a frame that is not a sprite name", false;
        c.frames.push_back(f.get<std::string>());
    }
    if (auto fps = j.find("fps"); fps != j.end()) {
        if (!fps->is_number() || fps->get<double>() < 0.5 || fps->get<double>() > 30)
            return why = "needs \"fps\" from 0.5 to 30", false;
        c.framesPerSecond = fps->get<float>();
    }
    auto headline = j.find("headline");
    // The size is in bytes: 41 letters of two bytes each make 82 and are refused. An empty
    // headline passes.
    if (headline == j.end() || !headline->is_string() || headline->get<std::string>().size() > 80 ||
        !PlainText(headline->get<std::string>()))
        return why = "needs a \"headline\" of at most 80 bytes on one line", false;
    c.headline = headline->get<std::string>();
    if (auto length = j.find("length"); length != j.end()) {
        if (!length->is_number() || length->get<double>() < 1 || length->get<double>() > 60)
            return why = "needs \"length\" from 1 to 60 seconds", false;
        c.length = length->get<double>();
    }
    return true;
}

}  // namespace

bool ParseAdCreatives(std::string_view text, std::vector<AdCreative>& out, std::string& error) {
    // Emptied first, so every failing return below leaves it empty.
    out.clear();
    if (text.size() > kMaxCreativesBytes) {
        error = "the creatives are larger than " + std::to_string(kMaxCreativesBytes) + " bytes";
        return false;
    }
    // With exceptions turned off, bad JSON comes back as a discarded value.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) return error = "the creatives are not JSON", false;
    // For a document that is not an object, end() only fills the variable; the next test refuses
    // such a document before the iterator is read.
    auto list = doc.is_object() ? doc.find("creatives") : doc.end();
    if (!doc.is_object() || list == doc.end() || !list->is_array())
        return error = "the creatives need {\"creatives\": [...]}", false;
    if (list->size() > kMaxCreatives)
        return error = "more than " + std::to_string(kMaxCreatives) + " creatives", false;
    std::vector<AdCreative> parsed;
    for (size_t i = 0; i < list->size(); ++i) {
        AdCreative c;
        std::string why;
        if (!ParseOne((*list)[i], c, why)) {
            // Entries are counted from 1, and the id is added once it is known, as in: creative 2
            // ("shells") needs ...
            error = "creative " + std::to_string(i + 1) +
                    (c.id.empty() ? std::string() : " (\"" + c.id + "\")") + " " + why;
            return false;
        }
        // Compares with every earlier entry; with at most 64 creatives that is no more than 2016
        // comparisons.
        for (const auto& other : parsed)
            if (other.id == c.id) return error = "creative id \"" + c.id + "\" twice", false;
        parsed.push_back(std::move(c));
    }
    out = std::move(parsed);
    return true;
}

}  // namespace kelp
