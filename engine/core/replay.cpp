#include "engine/core/replay.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace kelp {
namespace {

bool ParseFloat(const std::string& s, float& out) {
    try {
        std::size_t used = 0;
        out = std::stof(s, &used);
        return used == s.size();
    } catch (...) {
        return false;
    }
}

bool ParseToken(const std::string& tok, InputFrame& f, std::string& err) {
    if (tok == ".") return true;
    // 'p' a mouse pointer, 'f' a finger
    if ((tok[0] == 'p' || tok[0] == 'f') && tok.size() > 2 &&
        (tok[1] == 'd' || tok[1] == 'u' || tok[1] == 'm')) {
        auto at = tok.find('@'), comma = tok.find(',');
        if (at == std::string::npos || comma == std::string::npos || comma < at) {
            err = "pointer event \"" + tok + "\" must look like pd0@120,40";
            return false;
        }
        PointerEvent e;
        e.touch = tok[0] == 'f';
        e.type = tok[1] == 'd'   ? PointerEvent::Type::Down
                 : tok[1] == 'u' ? PointerEvent::Type::Up
                                 : PointerEvent::Type::Move;
        std::string id = tok.substr(2, at - 2);
        auto r = std::from_chars(id.data(), id.data() + id.size(), e.id);
        if (r.ec != std::errc() || r.ptr != id.data() + id.size() ||
            !ParseFloat(tok.substr(at + 1, comma - at - 1), e.x) ||
            !ParseFloat(tok.substr(comma + 1), e.y)) {
            err = "pointer event \"" + tok + "\" has a bad number";
            return false;
        }
        f.pointer.push_back(e);
        return true;
    }
    char mode = tok[0];
    std::string name = (mode == '+' || mode == '-') ? tok.substr(1) : tok;
    auto key = KeyFromName(name);
    if (!key) {
        err = "unknown key \"" + name + "\"";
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

}  // namespace

std::optional<Replay> ParseReplay(const std::string& text, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    Replay r;
    auto fail = [&](const std::string& what) {
        error = "replay line " + std::to_string(lineNo) + ": " + what;
        return std::nullopt;
    };
    bool header = true;
    bool sawMagic = false;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (header) {
            std::istringstream ls(line);
            std::string word;
            ls >> word;
            if (word.empty() || word[0] == '#') continue;
            if (!sawMagic) {
                int version = 0;
                if (word != "kelp-replay" || !(ls >> version) || version != 1)
                    return fail("expected \"kelp-replay 1\"");
                sawMagic = true;
            } else if (word == "seed") {
                if (!(ls >> r.seed)) return fail("seed must be a whole number");
            } else if (word == "scene") {
                if (!(ls >> r.scene)) return fail("scene needs a name");
            } else if (word == "frames") {
                header = false;
            } else {
                return fail("unknown header \"" + word + "\"");
            }
            continue;
        }
        std::istringstream ls(line);
        std::string tok;
        long repeat = 1;
        InputFrame f;
        bool first = true;
        while (ls >> tok) {
            if (first && tok[0] == '*') {
                auto res = std::from_chars(tok.data() + 1, tok.data() + tok.size(), repeat);
                if (res.ec != std::errc() || res.ptr != tok.data() + tok.size() || repeat < 1 ||
                    repeat > 10'000'000)
                    return fail("bad repeat count \"" + tok + "\"");
                first = false;
                continue;
            }
            first = false;
            std::string err;
            if (!ParseToken(tok, f, err)) return fail(err);
        }
        if (r.frames.size() + static_cast<std::size_t>(repeat) > 50'000'000)
            return fail("too many frames");
        for (long i = 0; i < repeat; ++i) r.frames.push_back(f);
    }
    if (!sawMagic) {
        error = "not a replay (no \"kelp-replay 1\" line)";
        return std::nullopt;
    }
    return r;
}

std::optional<Replay> LoadReplay(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read replay " + path;
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return ParseReplay(ss.str(), error);
}

std::string FormatReplay(const Replay& replay) {
    std::ostringstream out;
    out << "kelp-replay 1\nseed " << replay.seed << "\nscene " << replay.scene << "\nframes\n";
    auto lineOf = [](const InputFrame& f) {
        std::string s;
        auto add = [&](const std::string& t) {
            if (!s.empty()) s += ' ';
            s += t;
        };
        for (size_t k = 0; k < static_cast<size_t>(Key::Count); ++k) {
            const char* n = KeyName(static_cast<Key>(k));
            if (f.pressed[k]) add(std::string("+") + n);
            if (f.released[k]) add(std::string("-") + n);  // after a press: a tap in one frame
            if (f.held[k] && !f.pressed[k]) add(n);
        }
        for (auto& e : f.pointer) {
            char t = e.type == PointerEvent::Type::Down ? 'd'
                     : e.type == PointerEvent::Type::Up ? 'u'
                                                        : 'm';
            std::ostringstream p;
            p << (e.touch ? 'f' : 'p') << t << e.id << '@' << e.x << ',' << e.y;
            add(p.str());
        }
        return s.empty() ? std::string(".") : s;
    };
    std::size_t i = 0;
    while (i < replay.frames.size()) {
        const InputFrame& f = replay.frames[i];
        std::size_t j = i + 1;
        while (j < replay.frames.size() && replay.frames[j] == f) ++j;
        std::string l = lineOf(f);
        if (j - i > 1) out << '*' << (j - i) << ' ';
        out << l << '\n';
        i = j;
    }
    return out.str();
}

}  // namespace kelp
