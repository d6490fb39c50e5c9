/*
 * Builds the ServerConfig from a JSON config file, command line flags, and secrets taken from the
 * environment or a secrets file. ParseServerArgs drives it: the config file is read first, flags
 * then overwrite its values, secrets follow, and Validate comes last to fill defaults that depend
 * on other settings and to refuse bad combinations. Given carries along which settings were
 * chosen, since the values alone do not show that. Problems are thrown as ConfigError at the point
 * where they are found and become the error text of the result.
 */
#include "server/server_config.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <charconv>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>

#include "engine/core/json_text.h"
#include "engine/core/text_file.h"
#include "server/email_address.h"
#include "server/url_fetch.h"

namespace kelp::server {
namespace {

using json = nlohmann::json;

// A type of its own, so that ParseServerArgs turns just these into an error message; other
// exceptions pass through to its caller.
struct ConfigError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Names of the secrets, as in the secrets file; the environment spells them KELP_SERVER_NAME.
const std::set<std::string> kSecretNames = {"log_key", "smtp_password"};

// "log_key" becomes "KELP_SERVER_LOG_KEY". Only a to z change, whatever the locale.
std::string EnvName(const std::string& secret) {
    std::string out = "KELP_SERVER_";
    for (char c : secret) out += char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return out;
}

// Both bounds are allowed values. from_chars takes no leading space or plus sign, and the end test
// refuses leftovers, so "80x" fails instead of giving 80.
int64_t ParseInt(const std::string& text, const std::string& what, int64_t least, int64_t most) {
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < least ||
        v > most) {
        throw ConfigError(
            fmt::format("{}: \"{}\" is not a whole number from {} to {}", what, text, least, most));
    }
    return v;
}

// One object of the config file, read key by key; keys never read are refused by name.
class Section {
  public:
    // Keeps a reference, not a copy: the parsed JSON has to outlive the section and its children.
    // In ReadConfigFile it lives until the function ends.
    Section(const json& j, std::string path) : j_(j), path_(std::move(path)) {
        if (!j_.is_object()) throw ConfigError(Where("") + " must be an object");
    }

    // Call it after the last read of the section. A key counts as known only because some read
    // asked for it, so calling this earlier would refuse valid settings.
    void Done() const {
        for (const auto& [k, v] : j_.items()) {
            if (read_.count(k)) continue;
            // Tested ahead of the general message, so that a secret put in the config is answered
            // with where it belongs.
            if (kSecretNames.count(k) || k == "secrets") {
                throw ConfigError(fmt::format(
                    "{} is a secret: give it in the secrets file (--secrets) or the environment, "
                    "never in the config",
                    Where(k)));
            }
            throw ConfigError("unknown setting " + Where(k));
        }
    }

    const json* Find(const std::string& key) {
        // Marked even when the key is absent, which does no harm because Done looks only at keys
        // that are present. A key set to null is present, so the typed readers refuse it rather
        // than keep the default.
        read_.insert(key);
        auto it = j_.find(key);
        return it == j_.end() ? nullptr : &*it;
    }

    // An absent key leaves `out` as it was, which is how defaults survive; an empty text does
    // overwrite it.
    void Text(const std::string& key, std::string& out) {
        if (const json* v = Find(key)) {
            if (!v->is_string()) throw ConfigError(Where(key) + " must be a text");
            out = v->get<std::string>();
        }
    }
    // Returns whether the key was there, not whether the list holds something: an empty list
    // clears `out` and gives true. ReadConfigFile relies on this to notice an empty list of
    // environments.
    bool TextList(const std::string& key, std::vector<std::string>& out) {
        const json* v = Find(key);
        if (!v) return false;
        if (!v->is_array()) throw ConfigError(Where(key) + " must be a list of texts");
        out.clear();
        for (const json& e : *v) {
            if (!e.is_string() || e.get<std::string>().empty())
                throw ConfigError(Where(key) + " must be a list of texts");
            out.push_back(e.get<std::string>());
        }
        return true;
    }
    template <class T>
    bool Int(const std::string& key, T& out, int64_t least, int64_t most) {
        const json* v = Find(key);
        if (!v) return false;
        if (!v->is_number_integer()) throw ConfigError(Where(key) + " must be a whole number");
        // The parser stores non-negative integers as unsigned. Capping at INT64_MAX keeps a huge
        // one from wrapping: 18446744073709551615 would turn into -1 by a plain cast, but is
        // capped to 9223372036854775807 and then fails the range test.
        const bool neg = !v->is_number_unsigned() && v->get<int64_t>() < 0;
        const int64_t n =
            neg ? v->get<int64_t>() : int64_t(std::min<uint64_t>(v->get<uint64_t>(), INT64_MAX));
        if (n < least || n > most) {
            throw ConfigError(fmt::format("{} must be from {} to {}", Where(key), least, most));
        }
        // The cast checks nothing, so the bounds the caller passes have to fit T.
        out = T(n);
        return true;
    }
    void Bool(const std::string& key, bool& out) {
        if (const json* v = Find(key)) {
            if (!v->is_boolean()) throw ConfigError(Where(key) + " must be true or false");
            out = v->get<bool>();
        }
    }
    // The child has its own set of read keys and needs its own Done; the parent only notes that
    // the child's name was read. A value that is not an object throws in the constructor.
    std::optional<Section> Child(const std::string& key) {
        const json* v = Find(key);
        if (!v) return std::nullopt;
        return Section(*v, path_.empty() ? key : path_ + "." + key);
    }
    // Gives the quoted full path for messages: "workers" inside the http section becomes
    // "http.workers", and an empty key names the section itself.
    std::string Where(const std::string& key) const {
        if (key.empty()) return path_.empty() ? "the config" : "\"" + path_ + "\"";
        return "\"" + (path_.empty() ? key : path_ + "." + key) + "\"";
    }

  private:
    const json& j_;
    std::string path_;
    std::set<std::string> read_;
};

void ParseListen(const std::string& text, HttpSettings& http) {
    std::string host;
    std::string port;
    if (!text.empty() && text.front() == '[') {
        // Brackets let an IPv6 host hold colons: in "[::1]:8080" the bracket closes at index 4, so
        // the host is "::1" and the port text starts at index 6.
        const std::size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            throw ConfigError("listen: \"" + text + "\" is not HOST:PORT");
        }
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const std::size_t colon = text.rfind(':');
        // First and last colon have to be the same one. "::1:8080" without brackets is refused, as
        // nothing shows where its host ends.
        if (colon == std::string::npos || text.find(':') != colon) {
            throw ConfigError("listen: \"" + text + "\" is not HOST:PORT");
        }
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (host.empty()) throw ConfigError("listen: \"" + text + "\" names no host");
    http.host = host;
    // Port 0 is accepted for listening, where it asks for a free port. An empty port, as in
    // "localhost:", fails in ParseInt.
    http.port = int(ParseInt(port, "listen port", 0, 65535));
}

// Burst and period can be given separately; what is left out keeps its default.
void ReadRule(Section& parent, const std::string& key, BucketRule& rule) {
    if (auto s = parent.Child(key)) {
        s->Int("burst", rule.burst, 1, 1000000);
        s->Int("period_seconds", rule.period, 1, 3600);
        s->Done();
    }
}

// Whether a setting was chosen by file or flag. Validate needs this because a default and the same
// value given on purpose look alike.
struct Given {
    bool maxConnections = false;
    bool googleIssuers = false;
};

// "HOST:PORT" of an SMTP relay.
void ParseSmtp(const std::string& text, SmtpSettings& smtp) {
    // A scratch object, so `smtp` stays untouched until the whole text has passed.
    HttpSettings parsed;
    try {
        ParseListen(text, parsed);
    } catch (const ConfigError&) {
        // Replaces the message of ParseListen, which would speak of "listen". A port out of range
        // ends up with this wording too.
        throw ConfigError("smtp: \"" + text + "\" is not HOST:PORT");
    }
    // ParseListen lets 0 through, but it is no port to connect to.
    if (parsed.port == 0) throw ConfigError("smtp: the port must not be 0");
    smtp.host = parsed.host;
    smtp.port = parsed.port;
}

// Matches these three spellings exactly. Validate lets mail go unencrypted on this answer, so
// another entry here widens that.
bool IsLoopbackHost(const std::string& host) {
    return host == "127.0.0.1" || host == "::1" || host == "localhost";
}

// Overwrites just the settings the file names, so `c` has to hold its defaults on entry. Settings
// that flags may still change, such as the SMTP security, are left for Validate to check.
void ReadConfigFile(const std::string& path, ServerConfig& c, Given& given) {
    const TextFile file = ReadTextFile(path, TextFileLimits{1 << 20, true});
    if (!file.ok()) throw ConfigError("config " + file.error);
    JsonTextError jerr;
    auto j = ParseJsonText(file.text, jerr);
    if (!j) throw ConfigError("config " + path + ": " + jerr.text);
    Section root(*j, "");
    root.Text("db", c.db);
    // Read into a local because one text fills two fields; absent or empty leaves the default host
    // and port.
    std::string listen;
    root.Text("listen", listen);
    if (!listen.empty()) ParseListen(listen, c.http);
    root.Text("port_file", c.portFile);
    root.Text("outbox", c.outbox);
    root.Text("public_url", c.publicUrl);
    root.Text("mail_from", c.mailFrom);
    if (auto m = root.Child("smtp")) {
        std::string relay;
        m->Text("relay", relay);
        if (!relay.empty()) ParseSmtp(relay, c.smtp);
        m->Text("security", c.smtp.security);
        m->Text("user", c.smtp.user);
        m->Done();
    }
    if (auto g = root.Child("google")) {
        g->TextList("client_ids", c.google.clientIds);
        given.googleIssuers = g->TextList("issuers", c.google.issuers);
        g->Text("jwks", c.google.jwks);
        g->Int("clock_skew_seconds", c.google.skewSeconds, 0, 60);
        g->Done();
    }
    if (auto st = root.Child("storage")) {
        st->Int("busy_timeout_ms", c.busyTimeoutMs, 10, 60000);
        st->Done();
    }
    if (auto h = root.Child("http")) {
        h->Int("workers", c.http.workers, 1, 4096);
        given.maxConnections = h->Int("max_connections", c.http.maxConnections, 1, 4096);
        h->Int("keep_alive_max_count", c.http.keepAliveMaxCount, 1, 100000);
        h->Int("keep_alive_timeout_seconds", c.http.keepAliveTimeout, 1, 300);
        h->Int("read_timeout_seconds", c.http.readTimeout, 1, 300);
        h->Int("write_timeout_seconds", c.http.writeTimeout, 1, 300);
        h->Int("body_limit_bytes", c.http.bodyLimit, 1024, 16 << 20);
        h->Done();
    }
    if (auto r = root.Child("rate_limits")) {
        r->Bool("enabled", c.rateLimits.enabled);
        ReadRule(*r, "sign_in", c.rateLimits.signIn);
        ReadRule(*r, "sign_up", c.rateLimits.signUp);
        ReadRule(*r, "reset", c.rateLimits.reset);
        // These three stand under rate_limits in the file but are stored with the core settings,
        // not with the bucket rules.
        r->Int("sign_in_failures_per_address", c.core.signInFailuresPerAddress, 1, 1000);
        r->Int("sign_in_failure_window_seconds", c.core.signInFailureWindow, 1, 86400);
        r->Int("reset_cooldown_seconds", c.core.resetCooldown, 0, 3600);
        r->Done();
    }
    if (auto t = root.Child("tokens")) {
        t->Int("access_ttl_seconds", c.core.accessTtl, 1, 3600);
        t->Int("refresh_ttl_seconds", c.core.refreshTtl, 60, 365 * 86400);
        t->Int("reset_ttl_seconds", c.core.resetTtl, 1, 3600);
        t->Done();
    }
    if (auto pl = root.Child("players")) {
        // Emptiness matters only when the key is given; without it the default list stands.
        if (pl->TextList("environments", c.players.environments) &&
            c.players.environments.empty()) {
            throw ConfigError("\"players.environments\" must list at least one environment");
        }
        pl->Int("max_value_bytes", c.players.maxValueBytes, 1, 1 << 20);
        pl->Int("max_items_per_save", c.players.maxItemsPerSave, 1, 1000);
        pl->Int("max_keys", c.players.maxKeys, 1, 1000000);
        pl->Int("requests_per_minute", c.players.requestsPerMinute, 1, 1000000);
        pl->Done();
    }
    if (auto a = root.Child("ads")) {
        a->Text("creatives", c.adCreatives);
        a->Done();
    }
    if (auto p = root.Child("password_hash")) {
        // The interactive cost is the floor, so the config can raise the hashing cost above it but
        // not go below.
        const HashCost least = InteractiveHashCost();
        p->Int("ops_limit", c.hashCost.opsLimit, int64_t(least.opsLimit), 64);
        // Widened before the shift: 4 << 30 is 4294967296, more than a 32-bit int holds.
        p->Int("mem_limit_bytes", c.hashCost.memLimit, int64_t(least.memLimit), int64_t(4) << 30);
        p->Int("parallel", c.hashParallel, 0, 1024);
        p->Done();
    }
    // Has to come after the last section above, or that section's name would be refused as
    // unknown.
    root.Done();
}

// The environment is read first and the file writes over it, so a secret given in both comes from
// the file. Within the file the last line for a name wins.
void ReadSecrets(const std::string& path, const std::vector<std::string>& environ, Secrets& s) {
    std::map<std::string, std::string> found;
    for (const std::string& e : environ) {
        const std::size_t eq = e.find('=');
        if (eq == std::string::npos) continue;
        for (const std::string& name : kSecretNames) {
            // Compares the whole part before the first '=', so a longer variable that starts alike
            // does not match. The value may itself contain '='.
            if (e.compare(0, eq, EnvName(name)) == 0) found[name] = e.substr(eq + 1);
        }
    }
    if (!path.empty()) {
        const TextFile file = ReadTextFile(path, TextFileLimits{64 * 1024, true});
        if (!file.ok()) throw ConfigError("secrets " + file.error);
        std::size_t start = 0;
        int line = 0;
        while (start < file.text.size()) {
            std::size_t end = file.text.find('\n', start);
            // The last line may lack its newline; treating the end of the text as one keeps it.
            if (end == std::string::npos) end = file.text.size();
            std::string l = file.text.substr(start, end - start);
            start = end + 1;
            ++line;
            // Without this a file with Windows line ends would leave a carriage return at the end
            // of each secret.
            if (!l.empty() && l.back() == '\r') l.pop_back();
            if (l.empty() || l.front() == '#') continue;
            const std::size_t eq = l.find('=');
            const std::string name = l.substr(0, eq);
            // Never quote a secrets line back: it may hold the value.
            if (eq == std::string::npos || !kSecretNames.count(name)) {
                throw ConfigError(fmt::format(
                    "secrets {}: line {} is not NAME=VALUE with a known name", path, line));
            }
            // Kept as written, spaces included. A space before the '=' belongs to the name, so
            // "log_key =x" is refused above.
            found[name] = l.substr(eq + 1);
        }
    }
    if (auto it = found.find("log_key"); it != found.end()) s.logKey = it->second;
    if (auto it = found.find("smtp_password"); it != found.end()) s.smtpPassword = it->second;
}

// Takes the text after '=' when the flag had one, otherwise the next argument. That second way
// moves `i` forward, so call it once per flag; a second call would swallow the following argument.
std::string Value(const std::vector<std::string>& args, std::size_t& i, const std::string& flag,
                  const std::string& inlineValue, bool hasInline) {
    if (hasInline) return inlineValue;
    if (i + 1 >= args.size()) throw ConfigError(flag + " needs a value");
    return args[++i];
}

void Validate(ServerConfig& c, const Given& given) {
    if (c.db.empty()) throw ConfigError("no database: give --db FILE or --db postgresql://...");
    // Has to come before the comparison below. With just --workers 8 the limit becomes 8; with
    // --max-connections 16 as well, the start is refused.
    if (!given.maxConnections) c.http.maxConnections = c.http.workers;
    if (c.http.maxConnections > c.http.workers) {
        throw ConfigError(fmt::format(
            "max_connections ({}) exceeds workers ({}): connections beyond the workers would wait "
            "for a thread after being accepted",
            c.http.maxConnections, c.http.workers));
    }
    if (!IsWellFormedEmail(c.mailFrom))
        throw ConfigError("mail_from: \"" + c.mailFrom + "\" is not an e-mail address");
    if (!c.publicUrl.empty()) {
        while (!c.publicUrl.empty() && c.publicUrl.back() == '/') c.publicUrl.pop_back();
        const std::string why = CheckPublicUrl(c.publicUrl);
        if (!why.empty()) throw ConfigError("public URL: " + why);
    } else if (c.http.host == "0.0.0.0" || c.http.host == "::") {
        throw ConfigError(
            "listening on every address: give --public-url for the links the server mails");
    }
    // A database URL has no directory to put the outbox beside, so it goes to the working
    // directory. For a file, "data/kelp.db" gives "data/outbox" and "kelp.db" gives "outbox".
    if (c.outbox.empty() && c.db.rfind("postgres", 0) == 0) {
        c.outbox = "outbox";
    } else if (c.outbox.empty()) {
        const std::filesystem::path db(c.db);
        c.outbox =
            (db.has_parent_path() ? db.parent_path() / "outbox" : std::filesystem::path("outbox"))
                .string();
    }
    // One switch feeds three places. It is copied here, after the flags, because --rate-limits may
    // have changed what the file said.
    c.core.addressLimits = c.rateLimits.enabled;
    c.players.limits = c.rateLimits.enabled;
    if (!c.smtp.host.empty()) {
        const bool local = IsLoopbackHost(c.smtp.host);
        // Filled in before the checks below, so an unset value passes them: "none" for a loopback
        // relay, "starttls" for others. Without a relay host the security setting is not looked
        // at.
        if (c.smtp.security.empty()) c.smtp.security = local ? "none" : "starttls";
        if (c.smtp.security != "none" && c.smtp.security != "starttls" && c.smtp.security != "tls")
            throw ConfigError("smtp security: \"" + c.smtp.security +
                              "\" is not none, starttls or tls");
        if (c.smtp.security == "none" && !local)
            throw ConfigError("smtp: mail beyond this machine needs starttls or tls");
    }
    if (!given.googleIssuers)
        c.google.issuers = {"https://accounts.google.com", "accounts.google.com"};
    // Without client IDs the key source stays as given, possibly empty.
    if (!c.google.clientIds.empty() && c.google.jwks.empty())
        c.google.jwks = "https://www.googleapis.com/oauth2/v3/certs";
    // The "http" prefix tells a URL from a file path; a path skips the URL rule.
    if (!c.google.jwks.empty() && c.google.jwks.rfind("http", 0) == 0 &&
        !IsAllowedFetchUrl(c.google.jwks))
        throw ConfigError("google jwks: \"" + c.google.jwks +
                          "\" must be https (plain http only to this machine)");
}

}  // namespace

// Returns the reason for refusal, or an empty text when the URL passes. The scheme has to be in
// lower case.
std::string CheckPublicUrl(const std::string& url) {
    std::string rest;
    if (url.rfind("http://", 0) == 0) {
        rest = url.substr(7);
    } else if (url.rfind("https://", 0) == 0) {
        rest = url.substr(8);
    } else {
        return "\"" + url + "\" does not start with http:// or https://";
    }
    if (rest.empty()) return "\"" + url + "\" names no host";
    for (char c : rest) {
        // Colon and brackets are let in for ports and IPv6 hosts. Slash, '?', '#' and '@' are not,
        // which keeps out paths, queries and user names.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':' || c == '[' ||
                        c == ']';
        if (!ok) return "\"" + url + "\" holds more than a scheme, a host and a port";
    }
    return "";
}

// The defaults named here are plain text, so edit them together with the code that sets them.
std::string ServerUsage() {
    return "usage: kelp-server --db FILE [options]\n"
           "  --config FILE        settings as JSON (flags override them)\n"
           "  --db FILE|URL        the SQLite database (created when missing) or postgresql://...\n"
           "  --listen HOST:PORT   where to listen (default 127.0.0.1:8080; port 0: any free one)\n"
           "  --port-file FILE     write the port listened on here once listening\n"
           "  --outbox DIR         where mail goes as .eml files (default: outbox beside the db)\n"
           "  --public-url URL     the server as clients reach it, for mailed links\n"
           "  --secrets FILE       NAME=VALUE lines of secrets (or KELP_SERVER_NAME variables)\n"
           "  --workers N          threads serving connections (default 64)\n"
           "  --max-connections N  connections served at once (default: workers)\n"
           "  --rate-limits on|off rate limits and cooldowns (off for benches)\n"
           "  --smtp HOST:PORT     send mail through this SMTP relay instead of the outbox\n"
           "  --smtp-security none|starttls|tls  (default: none on loopback, else starttls)\n"
           "  --google-client-id ID  accept Google ID tokens for this client (repeatable)\n"
           "  --google-issuer ISS  accepted issuer (repeatable; default Google's two)\n"
           "  --google-jwks FILE|URL  the issuer's signing keys (default Google's URL)\n";
}

// `args` must not include the program name, since a word that is no known option is an error. Look
// at error and help before using the config: after either one it may be only partly filled and is
// not validated.
ParsedArgs ParseServerArgs(const std::vector<std::string>& args,
                           const std::vector<std::string>& environ) {
    ParsedArgs out;
    ServerConfig& c = out.config;
    Given given;
    try {
        // The config file first, wherever --config stands, so that flags override it.
        std::string configPath;
        std::string secretsPath;
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "--config" && i + 1 < args.size()) configPath = args[i + 1];
            // 9 is the length of "--config=". When the option is repeated, the last one counts.
            if (args[i].rfind("--config=", 0) == 0) configPath = args[i].substr(9);
        }
        if (!configPath.empty()) ReadConfigFile(configPath, c, given);
        bool googleClientFlag = false;
        bool googleIssuerFlag = false;
        for (std::size_t i = 0; i < args.size(); ++i) {
            std::string flag = args[i];
            std::string inlineValue;
            bool hasInline = false;
            // Splits at the first '=' and only for long options: "--db=a=b" gives the flag "--db"
            // and the value "a=b".
            if (const std::size_t eq = flag.find('=');
                flag.rfind("--", 0) == 0 && eq != std::string::npos) {
                inlineValue = flag.substr(eq + 1);
                flag = flag.substr(0, eq);
                hasInline = true;
            }
            // Captures `i` by reference, so taking a value also moves the loop past it.
            auto value = [&] { return Value(args, i, flag, inlineValue, hasInline); };
            if (flag == "--help" || flag == "-h") {
                // Does not stop the loop, so a bad option after it still sets the error.
                out.help = true;
            } else if (flag == "--config") {
                // The file was read before this loop; the call just steps over its name, which
                // would otherwise be taken for an option.
                value();
            } else if (flag == "--db") {
                c.db = value();
            } else if (flag == "--listen") {
                ParseListen(value(), c.http);
            } else if (flag == "--port-file") {
                c.portFile = value();
            } else if (flag == "--outbox") {
                c.outbox = value();
            } else if (flag == "--public-url") {
                c.publicUrl = value();
            } else if (flag == "--secrets") {
                secretsPath = value();
            } else if (flag == "--workers") {
                c.http.workers = int(ParseInt(value(), "--workers", 1, 4096));
            } else if (flag == "--max-connections") {
                c.http.maxConnections = int(ParseInt(value(), "--max-connections", 1, 4096));
                given.maxConnections = true;
            } else if (flag == "--smtp") {
                ParseSmtp(value(), c.smtp);
            } else if (flag == "--smtp-security") {
                c.smtp.security = value();
            } else if (flag == "--google-client-id") {
                // The first flag drops the list from the config file and later ones add to it:
                // with "a" in the file and flags for "b" and "c", the result is "b" and "c".
                if (!googleClientFlag) c.google.clientIds.clear();
                googleClientFlag = true;
                c.google.clientIds.push_back(value());
            } else if (flag == "--google-issuer") {
                // Clears at the first --google-issuer, whether the list came from defaults or from
                // the file. From the second on both tests are false and the issuers add up.
                if (!given.googleIssuers || !googleIssuerFlag) c.google.issuers.clear();
                googleIssuerFlag = given.googleIssuers = true;
                c.google.issuers.push_back(value());
            } else if (flag == "--google-jwks") {
                c.google.jwks = value();
            } else if (flag == "--rate-limits") {
                const std::string v = value();
                if (v != "on" && v != "off")
                    throw ConfigError("--rate-limits takes on or off, not \"" + v + "\"");
                c.rateLimits.enabled = v == "on";
            } else {
                throw ConfigError("unknown option \"" + flag + "\"");
            }
        }
        // Leaves before Validate, so --help works without a database.
        if (out.help) return out;
        // Read after the loop, so --secrets may stand anywhere among the flags.
        ReadSecrets(secretsPath, environ, c.secrets);
        Validate(c, given);
    } catch (const ConfigError& e) {
        out.error = e.what();
    }
    return out;
}

}  // namespace kelp::server
