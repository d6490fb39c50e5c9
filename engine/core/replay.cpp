/*
 * Reads and writes replays: a header with seed and scene, then one line of tokens per run of equal
 * input frames. ReplayReader streams such text from a file or a string: the header is read when it
 * is opened, then each line is decoded into run_ and handed out runLeft_ times by Next, NextRun or
 * Skip. ReplayWriter does the reverse, from Begin through Add to Finish, and writes only the
 * second format, while the reader takes both. Limits on bytes, lines, tokens and frames are
 * checked on the way, so bad input ends in an error text.
 */
#include "engine/core/replay.h"

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/input_bindings.h"
#include "engine/core/text_file.h"

namespace kelp {
namespace {

using Limits = ReplayLimits;
using json = nlohmann::json;

const std::string kFramesLimit = std::to_string(Limits::kFrames) + " frames";
const std::string kFileLimit = std::to_string(Limits::kFileBytes >> 20) + " MiB";

/// Whitespace as `>>` splits at it in the C locale.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/// Whether a token that starts at `s` is a text: t"...", e"..." or v"...".
bool StartsText(std::string_view s) {
    return s.size() >= 2 && (s[0] == 't' || s[0] == 'e' || s[0] == 'v') && s[1] == '"';
}

/// The words of a line. A text token runs to its closing quote, spaces and all (a quote or a
/// backslash inside it comes escaped); one left open runs to the end of the line.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsSpace(line[i])) ++i;
        std::size_t start = i;
        if (StartsText(line.substr(i))) {
            // Steps over the letter and the opening quote; the loop then skips two bytes at a
            // backslash, so an escaped quote does not end the text. The line x t"a b" y gives the
            // three words x, t"a b" and y.
            i += 2;
            while (i < line.size() && line[i] != '"') i += line[i] == '\\' ? 2 : 1;
            // A backslash as the last byte can carry i past the end; min brings it back, and the
            // added 1 takes in the closing quote.
            i = std::min(i + 1, line.size());
            // Whatever sticks to the closing quote belongs to the token (and makes it bad).
            while (i < line.size() && !IsSpace(line[i])) ++i;
        } else {
            while (i < line.size() && !IsSpace(line[i])) ++i;
        }
        // Trailing whitespace leaves an empty stretch, which is not kept. Callers read the first
        // character of a word without checking, so no word may be empty.
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

/// What follows the first word, without the surrounding whitespace.
std::string_view AfterFirstWord(std::string_view line, std::string_view first) {
    // first must be a view into line, since the offset comes from subtracting their pointers.
    std::string_view rest = line.substr(first.data() + first.size() - line.data());
    while (!rest.empty() && IsSpace(rest.front())) rest.remove_prefix(1);
    while (!rest.empty() && IsSpace(rest.back())) rest.remove_suffix(1);
    return rest;
}

/// Text from the file in an error: at most its first 80 characters (not cutting a UTF-8
/// character), control characters as '?', so that the error stays one short line.
std::string Quote(std::string_view s) {
    constexpr std::size_t kShown = 80;
    std::size_t n = std::min(s.size(), kShown);
    // n counts bytes. If the first byte left out continues a character, the cut moves back to
    // where that character starts: with a two-byte character at bytes 79 and 80, n goes from 80 to
    // 79.
    if (n < s.size())
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    std::string out = "\"";
    for (std::size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        out += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    }
    out += '"';
    if (n < s.size()) out += "... (" + std::to_string(s.size()) + " characters)";
    return out;
}

// Succeeds only if the number uses up the whole text: 12x, an empty text, a leading space or a
// value out of T's range all fail.
template <class T>
bool ParseWhole(std::string_view s, T& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool ParseCoordinate(std::string_view s, float& out) {
    // A plus sign was taken when this read with std::stof; from_chars takes none.
    if (s.size() > 1 && s[0] == '+' && s[1] != '+' && s[1] != '-') s.remove_prefix(1);
    // from_chars also accepts inf and nan, which are refused here.
    return ParseWhole(s, out) && std::isfinite(out);
}

bool ParsePointer(std::string_view tok, InputFrame& f, std::string& err) {
    // In pd0@120,40 the @ is at 3 and the comma at 7, so the id is the text from 2 to 3, x from 4
    // to 7 and y everything after the comma.
    auto at = tok.find('@'), comma = tok.find(',');
    if (at == std::string_view::npos || comma == std::string_view::npos || comma < at) {
        err = "pointer event " + Quote(tok) + " must look like pd0@120,40";
        return false;
    }
    PointerEvent e;
    e.touch = tok[0] == 'f';
    // IsPointer has let only d, u and m through, so the last case is a move.
    e.type = tok[1] == 'd'   ? PointerEvent::Type::Down
             : tok[1] == 'u' ? PointerEvent::Type::Up
                             : PointerEvent::Type::Move;
    if (!ParseWhole(tok.substr(2, at - 2), e.id) ||
        !ParseCoordinate(tok.substr(at + 1, comma - at - 1), e.x) ||
        !ParseCoordinate(tok.substr(comma + 1), e.y)) {
        err = "pointer event " + Quote(tok) + " has a bad number";
        return false;
    }
    f.pointer.push_back(e);
    return true;
}

// 'p' a mouse pointer, 'f' a finger
bool IsPointer(std::string_view tok) {
    // The size test comes before tok[1] is read. A press: token is not caught here, as its second
    // letter is r.
    return (tok[0] == 'p' || tok[0] == 'f') && tok.size() > 2 &&
           (tok[1] == 'd' || tok[1] == 'u' || tok[1] == 'm');
}

// The first format named keyboard keys (FormerKeys); each is read as what the default bindings
// make that key do now.
constexpr size_t kLegacyCount = kFormerKeyCount;

/// One line of the first format: its keys as they were, then what they mean now.
struct LegacyLine {
    std::bitset<kLegacyCount> held, pressed, released;

    // Applies tokens in the order written, which decides the final state: + then - leaves a key
    // pressed, released and not held; - then + leaves it pressed, released and held.
    bool Take(std::string_view tok, std::string& err) {
        char mode = tok[0];
        std::string_view name = (mode == '+' || mode == '-') ? tok.substr(1) : tok;
        const FormerKey* former = FindFormerKey(name);
        if (!former) {
            err = "unknown key " + Quote(name);
            return false;
        }
        auto k = static_cast<size_t>(former - FormerKeys().data());
        if (mode == '+') {
            pressed[k] = held[k] = true;
        } else if (mode == '-') {
            released[k] = true;
            held[k] = false;
        } else {
            held[k] = true;
        }
        return true;
    }

    /// A menu key or action is held, pressed or let go when one of its keys is: the game read
    /// "A or Left" that way.
    void Into(InputFrame& f) const {
        // Several old keys can lead to one menu key or action, so states are combined with or: one
        // key let go and another still held gives both released and held.
        for (size_t k = 0; k < kLegacyCount; ++k) {
            const FormerKey& l = FormerKeys()[k];
            if (l.menuKey) {
                auto i = static_cast<size_t>(*l.menuKey);
                f.held[i] = f.held[i] || held[k];
                f.pressed[i] = f.pressed[i] || pressed[k];
                f.released[i] = f.released[i] || released[k];
            }
            if (l.action) {
                auto i = static_cast<size_t>(*l.action);
                f.actionHeld[i] = f.actionHeld[i] || held[k];
                f.actionPressed[i] = f.actionPressed[i] || pressed[k];
                f.actionReleased[i] = f.actionReleased[i] || released[k];
            }
            if (pressed[k] && l.keyName) f.presses.push_back({"", l.keyName});
        }
    }
};

// Names of keys and controller inputs may hold spaces, '%' and ':' ("Left Shift", "Keypad :"):
// in a token those bytes are written as %XX.
bool Escaped(unsigned char c) {
    // 0x20 is the space, and the control characters lie below it. Bytes from 0x80 up, as in UTF-8
    // names, stay as they are.
    return c <= 0x20 || c == 0x7F || c == '%' || c == ':';
}

constexpr char kHex[] = "0123456789ABCDEF";

std::string Escape(std::string_view s) {
    std::string out;
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (Escaped(c)) {
            // A space, 0x20, gives the digits 2 and 0, so Left Shift becomes Left%20Shift.
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

std::optional<std::string> Unescape(std::string_view s) {
    auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                      : -1;
    };
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Both digits must be there: %2 at the end of the text fails.
        if (i + 2 >= s.size()) return std::nullopt;
        int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

constexpr std::string_view kKeyPrefix = "key:", kPressPrefix = "press:";

bool ParsePress(std::string_view tok, InputFrame& f, std::string& err) {
    std::string_view rest = tok.substr(kPressPrefix.size());
    // A colon inside a name is written %3A, so the first plain colon is the one between controller
    // and name.
    auto colon = rest.find(':');
    // controller starts as an empty text, not as no value, because a press without one is valid;
    // no value means that Unescape failed.
    std::optional<std::string> controller = std::string(), name;
    if (colon == std::string_view::npos) {
        name = Unescape(rest);
    } else {
        controller = Unescape(rest.substr(0, colon));
        name = Unescape(rest.substr(colon + 1));
    }
    // An empty controller is accepted only when there was no colon, so press::a is refused.
    if (!controller || !name || name->empty() ||
        (colon != std::string_view::npos && controller->empty())) {
        err = "press " + Quote(tok) + " must look like press:K or press:PS4:a";
        return false;
    }
    if (f.presses.size() == kMaxPressesPerFrame) {
        err = "more than " + std::to_string(kMaxPressesPerFrame) + " presses in one frame";
        return false;
    }
    f.presses.push_back({std::move(*controller), std::move(*name)});
    return true;
}

const char* TextKind(char letter) {
    return letter == 't' ? "typed text" : letter == 'e' ? "composition" : "paste";
}

/// t"...", e"...", v"...": a JSON string. The text itself never goes into an error: it may be
/// a password.
bool ParseText(std::string_view tok, InputFrame& f, std::string& err) {
    const char* kind = TextKind(tok[0]);
    std::string& into = tok[0] == 't' ? f.text : tok[0] == 'e' ? f.composition : f.paste;
    // A lone opening quote is also the last character, so the length test is needed to refuse it.
    if (tok.size() < 3 || tok.back() != '"') {
        err = std::string("a ") + kind + " must be one JSON string after its letter, like " +
              tok[0] + "\"abc\"";
        return false;
    }
    json parsed = json::parse(tok.substr(1), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_string()) {
        err = std::string("a ") + kind + " is not a well-formed JSON string of UTF-8 text";
        return false;
    }
    // An empty text such as t"" leaves the field empty and so does not count as the one allowed.
    if (!into.empty()) {
        err = std::string("a frame holds one ") + kind;
        return false;
    }
    into = parsed.get<std::string>();
    // Measured after decoding; the limit on the token in NextLine is on the escaped form.
    if (into.size() > kMaxTextBytes) {
        err = std::string("a ") + kind + " is over " + std::to_string(kMaxTextBytes) + " bytes";
        return false;
    }
    return true;
}

std::string TextToken(char letter, const std::string& text) {
    // The replacement character for any byte that is not UTF-8: the writer's text then reads.
    return letter + json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

/// A token of the second format: an action, a menu key, a press, a pointer event or a text.
bool ParseToken(std::string_view tok, InputFrame& f, std::string& err) {
    // The order matters: the forms with a fixed start are tried first, and what is left is an
    // optional + or - before key: and a menu key, or before an action name. A dot stands for no
    // input and changes nothing.
    if (tok == ".") return true;
    if (StartsText(tok)) return ParseText(tok, f, err);
    if (IsPointer(tok)) return ParsePointer(tok, f, err);
    if (tok.substr(0, kPressPrefix.size()) == kPressPrefix) return ParsePress(tok, f, err);
    char mode = tok[0];
    std::string_view name = (mode == '+' || mode == '-') ? tok.substr(1) : tok;
    if (name.substr(0, kKeyPrefix.size()) == kKeyPrefix) {
        std::optional<Key> key = KeyFromName(name.substr(kKeyPrefix.size()));
        if (!key) {
            err = "unknown menu key " + Quote(name.substr(kKeyPrefix.size()));
            return false;
        }
        if (mode == '+')
            f.Press(*key);
        else if (mode == '-')
            f.Release(*key);
        else
            f.held[static_cast<size_t>(*key)] = true;
        return true;
    }
    std::optional<Action> action = ActionFromName(name);
    if (!action) {
        err = "unknown action " + Quote(name);
        return false;
    }
    if (mode == '+')
        f.Press(*action);
    else if (mode == '-')
        f.Release(*action);
    else
        f.actionHeld[static_cast<size_t>(*action)] = true;
    return true;
}

std::string FormatNumber(float v) {
    // The shortest form of a float fits in 32 characters, so the result needs no check.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);  // the shortest text that reads back as v
    return std::string(buf, r.ptr);
}

// The form ParsePress reads: without a controller there is no second colon, as press::K would be
// refused.
std::string PressToken(const DevicePress& p) {
    std::string t(kPressPrefix);
    if (!p.controller.empty()) t += Escape(p.controller) + ':';
    return t + Escape(p.name);
}

/// One frame as the reader takes it back: per action and key the fewest tokens that give its
/// state, then the presses and the pointer events.
std::string LineOf(const InputFrame& f) {
    std::string s;
    auto add = [&](char mode, std::string_view name) {
        if (!s.empty()) s += ' ';
        if (mode) s += mode;
        s += name;
    };
    // p, r and h are pressed, released and held. With the name n: p and h give +n; p and r give +n
    // -n; all three give -n +n; r and h without p give -n n; h alone gives n.
    auto states = [&](bool p, bool r, bool h, std::string_view n) {
        if (p && r && h) {  // let go and pressed again within the frame
            add('-', n);
            add('+', n);
        } else if (p) {  // a press holds the key; a release after it lets it go
            add('+', n);
            if (r) add('-', n);
        } else {
            if (r) add('-', n);
            if (h) add(0, n);
        }
    };
    // Walking the enums in order makes equal frames give equal text.
    for (size_t a = 0; a < static_cast<size_t>(Action::Count); ++a)
        states(f.actionPressed[a], f.actionReleased[a], f.actionHeld[a],
               ActionName(static_cast<Action>(a)));
    for (size_t k = 0; k < static_cast<size_t>(Key::Count); ++k)
        states(f.pressed[k], f.released[k], f.held[k],
               std::string(kKeyPrefix) + KeyName(static_cast<Key>(k)));
    for (const DevicePress& p : f.presses) add(0, PressToken(p));
    for (const PointerEvent& e : f.pointer) {
        if (!s.empty()) s += ' ';
        s += e.touch ? 'f' : 'p';
        s += e.type == PointerEvent::Type::Down ? 'd'
             : e.type == PointerEvent::Type::Up ? 'u'
                                                : 'm';
        s += std::to_string(e.id) + '@' + FormatNumber(e.x) + ',' + FormatNumber(e.y);
    }
    if (!f.text.empty()) add(0, TextToken('t', f.text));
    if (!f.composition.empty()) add(0, TextToken('e', f.composition));
    if (!f.paste.empty()) add(0, TextToken('v', f.paste));
    return s.empty() ? std::string(".") : s;
}

bool CheckScene(const std::string& scene, std::string& error) {
    if (scene.empty()) {
        error = "a replay needs a scene name";
        return false;
    }
    if (scene.size() > Limits::kSceneChars) {
        error = "a replay's scene name is over " + std::to_string(Limits::kSceneChars) +
                " characters: " + Quote(scene);
        return false;
    }
    // The header line is split at whitespace, so a name with a space in it would not read back.
    if (std::any_of(scene.begin(), scene.end(), IsSpace)) {
        error = "a replay's scene name must be one word, not " + Quote(scene);
        return false;
    }
    return true;
}

}  // namespace

ReplayReader::ReplayReader(std::unique_ptr<std::istream> in, std::string name)
    : in_(std::move(in)), name_(std::move(name)) {}

std::unique_ptr<ReplayReader> ReplayReader::Open(const std::string& path, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) {
        error = "cannot read replay " + path;
        return nullptr;
    }
    if (fs::is_directory(st)) {
        error = "cannot read replay " + path + ": it is a folder";
        return nullptr;
    }
    if (fs::is_regular_file(st)) {
        // A size known beforehand refuses a large file before it is read. If the size cannot be
        // had, the byte count in ReadLine still enforces the limit.
        std::uintmax_t size = fs::file_size(path, ec);
        if (!ec && size > Limits::kFileBytes) {
            error = "replay " + path + " is larger than " + kFileLimit + " (" +
                    std::to_string(size) + " bytes)";
            return nullptr;
        }
    }
    auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*file) {
        error = "cannot read replay " + path;
        return nullptr;
    }
    std::unique_ptr<ReplayReader> reader;
    if (fs::is_regular_file(st)) {
        reader.reset(new ReplayReader(std::move(file), path));
    } else {
        // A pipe or a device cannot be read twice (the runner reads the frames once to check
        // them): its lines are copied in, under the limits of any file.
        ReplayReader copy(std::move(file), path);
        std::string text;
        for (LineRead r; (r = copy.ReadLine(error)) != LineRead::End;) {
            if (r == LineRead::Failed) return nullptr;
            text += copy.line_;
            // Each line ends in a newline here, so line numbers in later errors match those of the
            // source.
            text += '\n';
        }
        reader.reset(new ReplayReader(std::make_unique<std::istringstream>(std::move(text)), path));
    }
    if (!reader->ReadHeader(error)) return nullptr;
    return reader;
}

std::unique_ptr<ReplayReader> ReplayReader::FromText(std::string text, std::string& error) {
    if (text.size() > Limits::kFileBytes) {
        error =
            "replay is larger than " + kFileLimit + " (" + std::to_string(text.size()) + " bytes)";
        return nullptr;
    }
    std::unique_ptr<ReplayReader> reader(
        new ReplayReader(std::make_unique<std::istringstream>(std::move(text)), ""));
    if (!reader->ReadHeader(error)) return nullptr;
    return reader;
}

// Besides filling error, stores the message in error_: Next and NextRun give it again on each
// later call until Rewind clears it. Returns false so that callers can return the call itself.
bool ReplayReader::Fail(const std::string& what, std::string& error) {
    error_ = "replay line " + std::to_string(lineNo_) + ": " + what;
    error = error_;
    return false;
}

// Reads the stream buffer byte by byte so that the limits apply before a long line is held in
// memory. Returns End only when not one byte was left, so a last line without a newline still
// counts.
ReplayReader::LineRead ReplayReader::ReadLine(std::string& error) {
    line_.clear();
    std::streambuf* buf = in_->rdbuf();
    bool any = false;
    for (int c; (c = buf->sbumpc()) != std::char_traits<char>::eof();) {
        // Counted at a line's first byte, so that reaching the end does not add a line.
        if (!any) ++lineNo_;
        any = true;
        // Newlines are counted too, since bytes_ doubles as the offset that Rewind goes back to.
        if (++bytes_ > Limits::kFileBytes) {
            error_ =
                "replay" + (name_.empty() ? "" : " " + name_) + " is larger than " + kFileLimit;
            error = error_;
            return LineRead::Failed;
        }
        if (c == '\n') break;
        // Tested before the byte is added: a line of exactly kLineChars passes.
        if (line_.size() == Limits::kLineChars) {
            Fail("the line is over " + std::to_string(Limits::kLineChars) + " characters", error);
            return LineRead::Failed;
        }
        line_.push_back(static_cast<char>(c));
    }
    if (!any) return LineRead::End;
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    return LineRead::Line;
}

// Blank lines and lines starting with # are skipped, the first other line must be the kelp-replay
// line, and seed and scene may follow in either order. A repeated one overrides the earlier; a
// missing one is no error and leaves the member at its initial value.
bool ReplayReader::ReadHeader(std::string& error) {
    bool sawMagic = false;
    for (;;) {
        LineRead r = ReadLine(error);
        if (r == LineRead::Failed) return false;
        if (r == LineRead::End) break;
        std::vector<std::string_view> words = Words(line_);
        if (words.empty() || words[0][0] == '#') continue;
        std::string_view word = words[0];
        std::string_view rest = AfterFirstWord(line_, word);
        if (!sawMagic) {
            if (word != "kelp-replay" || words.size() != 2 || (words[1] != "1" && words[1] != "2"))
                return Fail("expected \"kelp-replay 2\" (or the first format's \"kelp-replay 1\")",
                            error);
            version_ = words[1] == "1" ? 1 : 2;
            sawMagic = true;
        } else if (word == "seed") {
            if (words.size() != 2 || !ParseWhole(words[1], seed_))
                return Fail("seed must be a whole number from 0 to 18446744073709551615" +
                                (rest.empty() ? std::string() : ", not " + Quote(rest)),
                            error);
        } else if (word == "scene") {
            if (words.size() < 2) return Fail("scene needs a name", error);
            if (words.size() > 2)
                return Fail("the scene name must be one word, not " + Quote(rest), error);
            if (words[1].size() > Limits::kSceneChars)
                return Fail("the scene name is over " + std::to_string(Limits::kSceneChars) +
                                " characters: " + Quote(words[1]),
                            error);
            scene_ = std::string(words[1]);
        } else if (word == "frames") {
            if (words.size() != 1) return Fail("nothing may follow \"frames\"", error);
            // The newline after frames has been read, so bytes_ is the offset of the first frame
            // line.
            framesStart_ = bytes_;
            framesLineNo_ = lineNo_;
            return true;
        } else {
            return Fail("unknown header " + Quote(word), error);
        }
    }
    if (!sawMagic) {
        error_ = error = "not a replay (no \"kelp-replay 2\" line)";
        return false;
    }
    // A header without frames: a replay of none.
    framesStart_ = bytes_;
    framesLineNo_ = lineNo_;
    return true;
}

// Decodes one line into run_ and runLeft_. False with error left empty means the end of the text,
// which is how callers tell it from a failure. run_ is set only after the whole line was accepted.
bool ReplayReader::NextLine(std::string& error) {
    if (ReadLine(error) != LineRead::Line) return false;
    InputFrame f;
    LegacyLine legacy;
    uint64_t repeat = 1;
    bool first = true;
    for (std::string_view tok : Words(line_)) {
        if (version_ != 1 && StartsText(tok)) {
            if (tok.size() > Limits::kTextTokenChars)
                return Fail(std::string("a ") + TextKind(tok[0]) + " token is over " +
                                std::to_string(Limits::kTextTokenChars) + " characters",
                            error);
        } else if (tok.size() > Limits::kTokenChars)
            return Fail(
                Quote(tok) + " is over " + std::to_string(Limits::kTokenChars) + " characters",
                error);
        // A count is read only as the first token: *3 . is three frames without input. Zero is
        // refused because runLeft_ at 0 means that a new line is due, and Take would wrap it
        // round.
        if (first && tok[0] == '*') {
            if (!ParseWhole(tok.substr(1), repeat) || repeat < 1)
                return Fail("bad repeat count " + Quote(tok), error);
        } else {
            std::string err;
            bool ok = version_ == 1 && tok != "." && !IsPointer(tok) ? legacy.Take(tok, err)
                                                                     : ParseToken(tok, f, err);
            if (!ok) return Fail(err, error);
            if (f.pointer.size() > Limits::kPointerEvents)
                return Fail("more than " + std::to_string(Limits::kPointerEvents) +
                                " pointer events in one frame",
                            error);
        }
        first = false;
    }
    // Done after the last token, since a later one can still change what is held.
    if (version_ == 1) legacy.Into(f);
    run_ = std::move(f);
    runLeft_ = repeat;
    return true;
}

bool ReplayReader::Take(uint64_t count, std::string& error) {
    // position_ is at most kFrames, so the subtraction cannot wrap, whereas position_ + count
    // could with a huge repeat count.
    if (count > Limits::kFrames - position_)
        return Fail("the replay is longer than " + kFramesLimit + " (a day at 60 a second)", error);
    position_ += count;
    runLeft_ -= count;
    return true;
}

bool ReplayReader::Next(InputFrame& frame, std::string& error) {
    if (!error_.empty()) {
        error = error_;
        return false;
    }
    error.clear();
    if (runLeft_ == 0 && !NextLine(error)) return false;
    if (!Take(1, error)) return false;
    // A copy, as run_ is needed again while runLeft_ is above 0.
    frame = run_;
    return true;
}

bool ReplayReader::NextRun(InputFrame& frame, uint64_t& count, std::string& error) {
    if (!error_.empty()) {
        error = error_;
        return false;
    }
    error.clear();
    if (runLeft_ == 0 && !NextLine(error)) return false;
    // What is left of the run, not its full length: after two calls of Next on a run of 5, the
    // count is 3.
    count = runLeft_;
    if (!Take(count, error)) return false;
    frame = run_;
    return true;
}

std::optional<uint64_t> ReplayReader::Skip(uint64_t count, std::string& error) {
    uint64_t done = 0;
    error.clear();
    while (done < count && error_.empty()) {
        if (runLeft_ == 0 && !NextLine(error)) break;
        // Skips whole or partial runs: with runs of 5 and 10, Skip(7) takes 5 and then 2 and
        // leaves 8.
        uint64_t take = std::min(runLeft_, count - done);
        if (!Take(take, error)) break;
        done += take;
    }
    // Only an error gives nullopt; reaching the end returns the smaller number skipped.
    if (!error_.empty()) {
        error = error_;
        return std::nullopt;
    }
    return done;
}

bool ReplayReader::Rewind(std::string& error) {
    // A failed state would make seekg fail, so it is cleared first.
    in_->clear();
    in_->seekg(static_cast<std::streamoff>(framesStart_));
    if (!*in_) {
        error_ = error = "cannot read replay " + name_ + " again";
        return false;
    }
    // Back to the state ReadHeader left; seed, scene and version stay as read.
    bytes_ = framesStart_;
    lineNo_ = framesLineNo_;
    run_ = InputFrame{};
    runLeft_ = 0;
    position_ = 0;
    error_.clear();
    return true;
}

bool ReplayWriter::Begin(uint64_t seed, const std::string& scene, std::string& error) {
    if (!CheckScene(scene, error)) return false;
    text_ = "kelp-replay 2\nseed " + std::to_string(seed) + "\nscene " + scene + "\nframes\n";
    run_ = InputFrame{};
    runLength_ = frames_ = 0;
    begun_ = true;
    return true;
}

// The checks come before the writer's state is touched, so a frame they refuse can be left out and
// writing can go on. They follow the reader's limits, so that what is written can be read back.
bool ReplayWriter::Add(const InputFrame& frame, uint64_t count, std::string& error) {
    if (count == 0) return true;
    if (frame.pointer.size() > Limits::kPointerEvents) {
        error = "a replay frame holds at most " + std::to_string(Limits::kPointerEvents) +
                " pointer events, not " + std::to_string(frame.pointer.size());
        return false;
    }
    for (const PointerEvent& e : frame.pointer)
        if (!std::isfinite(e.x) || !std::isfinite(e.y)) {
            error = "a replay's pointer coordinates must be finite numbers";
            return false;
        }
    if (frame.presses.size() > kMaxPressesPerFrame) {
        error = "a replay frame holds at most " + std::to_string(kMaxPressesPerFrame) +
                " presses, not " + std::to_string(frame.presses.size());
        return false;
    }
    // The length is taken after escaping, where a space counts as three characters.
    for (const DevicePress& p : frame.presses)
        if (p.name.empty() || PressToken(p).size() > Limits::kTokenChars) {
            error = "a replay's press needs a name, and at most " +
                    std::to_string(Limits::kTokenChars) + " characters as " + Quote(PressToken(p));
            return false;
        }
    for (const std::string* t : {&frame.text, &frame.composition, &frame.paste}) {
        if (t->size() > kMaxTextBytes) {
            error = "a replay frame's typed text, composition and paste are at most " +
                    std::to_string(kMaxTextBytes) + " bytes each, not " + std::to_string(t->size());
            return false;
        }
        if (!FirstNonUtf8(*t).empty()) {
            error = "a replay frame's typed text, composition and paste must be UTF-8";
            return false;
        }
    }
    if (count > Limits::kFrames - frames_) {
        error = "a replay holds at most " + kFramesLimit + " (a day at 60 a second)";
        return false;
    }
    frames_ += count;
    // Equal neighbours lengthen the run. runLength_ at 0 means that no run is open, so the blank
    // run_ set by Begin is not taken for a frame.
    if (runLength_ > 0 && frame == run_) {
        runLength_ += count;
        return true;
    }
    if (runLength_ > 0 && !Flush(error)) return false;
    run_ = frame;
    runLength_ = count;
    return true;
}

bool ReplayWriter::Flush(std::string& error) {
    // A run of one is written without a count, which reads back as 1.
    if (runLength_ > 1) text_ += '*' + std::to_string(runLength_) + ' ';
    text_ += LineOf(run_);
    text_ += '\n';
    runLength_ = 0;
    if (text_.size() > Limits::kFileBytes) {
        error = "a replay's text is at most " + kFileLimit;
        return false;
    }
    return true;
}

std::optional<std::string> ReplayWriter::Finish(std::string& error) {
    if (!begun_) {
        error = "a replay needs its header first";
        return std::nullopt;
    }
    if (runLength_ > 0 && !Flush(error)) return std::nullopt;
    // The text is moved out, so another Finish fails until Begin is called again.
    begun_ = false;
    return std::move(text_);
}

namespace {

// Unrolls each run into count separate frames. NextRun returns false both at the end and on
// failure; error tells which.
std::optional<Replay> ReadAll(ReplayReader& reader, std::string& error) {
    Replay r;
    r.seed = reader.seed();
    r.scene = reader.scene();
    InputFrame f;
    uint64_t count = 0;
    while (reader.NextRun(f, count, error)) r.frames.insert(r.frames.end(), count, f);
    if (!error.empty()) return std::nullopt;
    return r;
}

}  // namespace

std::optional<Replay> ParseReplay(const std::string& text, std::string& error) {
    auto reader = ReplayReader::FromText(text, error);
    if (!reader) return std::nullopt;
    return ReadAll(*reader, error);
}

std::optional<Replay> LoadReplay(const std::string& path, std::string& error) {
    auto reader = ReplayReader::Open(path, error);
    if (!reader) return std::nullopt;
    return ReadAll(*reader, error);
}

std::optional<std::string> FormatReplay(const Replay& replay, std::string& error) {
    ReplayWriter w;
    if (!w.Begin(replay.seed, replay.scene, error)) return std::nullopt;
    for (const InputFrame& f : replay.frames)
        if (!w.Add(f, 1, error)) return std::nullopt;
    return w.Finish(error);
}

}  // namespace kelp
