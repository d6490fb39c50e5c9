/*
 * Carries out player requests as HTTP calls to a server and turns the answers into values or
 * failures. An operation first returns the stored URL problem, if there is one, then sends its
 * request and passes the answer to a helper that checks the status, parses the JSON and checks the
 * fields it needs. An answer of the wrong shape becomes a BackendFailure with code 0, while a
 * server that gave no answer becomes kNetworkError. Callers rely on that difference when they
 * decide whether a session is lost.
 */
#include "platform/backend/player_http_backend.h"

#include "platform/backend/http_backend.h"

namespace kelp {
namespace {

using json = nlohmann::json;
constexpr const char* kJson = "application/json";

// Takes the server's own code and message where the body has them:
// {"error":{"code":161,"message":"bad"}} gives 161 and "bad". A 502 with an HTML page gives code 0
// and "the server answered 502".
BackendFailure FailureOf(const HttpAnswer& a) {
    if (a.status == 0) return {kNetworkError, "the server cannot be reached: " + a.error};
    // With exceptions turned off, bad JSON gives a discarded value, which is not an object and so
    // falls through to the plain status text.
    json body = json::parse(a.body, nullptr, false);
    if (body.is_object() && body.contains("error") && body["error"].is_object()) {
        const json& e = body["error"];
        return {e.value("code", 0), e.value("message", std::string("failed"))};
    }
    return {0, "the server answered " + std::to_string(a.status)};
}

// The service's code for a key outside its rule.
constexpr int kInvalidCloudKeyCode = 161;

// Percent-encodes each byte other than ASCII letters, digits, '_' and '-', so "a b/c" becomes
// "a%20b%2Fc". Text in UTF-8 is encoded byte by byte.
std::string Escaped(const std::string& text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned: a negative char would make c >> 4 a negative index into kHex.
    for (unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            // The high four bits come first: '/' is 0x2F, so 2 gives '2' and 15 gives 'F'.
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool Ok(const HttpAnswer& a) {
    return a.status >= 200 && a.status < 300;
}

// The answer's JSON object, or a failure naming what was expected.
Outcome<json> ObjectOf(const HttpAnswer& a, const char* expected) {
    // The status is checked before the body, so an error object is not taken for the expected
    // answer.
    if (!Ok(a)) return FailureOf(a);
    json body = json::parse(a.body, nullptr, false);
    if (!body.is_object())
        return BackendFailure{0, std::string("the server's answer is not ") + expected};
    return body;
}

Outcome<PlayerTokens> TokensOf(const HttpAnswer& a) {
    auto body = ObjectOf(a, "a player session");
    if (auto* f = std::get_if<BackendFailure>(&body)) return *f;
    const json& j = std::get<json>(body);
    // contains comes before each lookup because operator[] on a const json needs the key to exist.
    if (!j.contains("accessToken") || !j["accessToken"].is_string() || !j.contains("playerId") ||
        !j["playerId"].is_string())
        return BackendFailure{0, "the server's answer is not a player session"};
    // The refresh token may be missing, which leaves it empty; the other two fields are required.
    return PlayerTokens{j["playerId"].get<std::string>(), j["accessToken"].get<std::string>(),
                        j.value("refreshToken", std::string())};
}

Outcome<std::string> NameOf(const HttpAnswer& a) {
    auto body = ObjectOf(a, "a player name");
    if (auto* f = std::get_if<BackendFailure>(&body)) return *f;
    const json& j = std::get<json>(body);
    if (!j.contains("name") || !j["name"].is_string())
        return BackendFailure{0, "the server's answer is not a player name"};
    return j["name"].get<std::string>();
}

// For calls where only success matters: the body of a 2xx answer is not read.
Outcome<Done> DoneOf(const HttpAnswer& a) {
    if (!Ok(a)) return FailureOf(a);
    return Done{};
}

Outcome<std::vector<std::string>> ListOf(const HttpAnswer& a, const char* field) {
    auto body = ObjectOf(a, "a list");
    if (auto* f = std::get_if<BackendFailure>(&body)) return *f;
    const json& j = std::get<json>(body);
    std::vector<std::string> out;
    if (!j.contains(field) || !j[field].is_array())
        return BackendFailure{0, std::string("the server's answer has no ") + field};
    for (const json& e : j[field]) {
        // One element that is not a string fails the whole list, so a caller does not get a
        // partial one.
        if (!e.is_string())
            return BackendFailure{0, std::string("the server's ") + field + " are not texts"};
        out.push_back(e.get<std::string>());
    }
    return out;
}

}  // namespace

PlayerHttpBackend::PlayerHttpBackend(std::string serverUrl)
    : base_(std::move(serverUrl)), problem_(CheckServerUrl(base_)) {
    if (!base_.empty() && base_.back() == '/') base_.pop_back();
}

Outcome<std::vector<std::string>> PlayerHttpBackend::Environments() {
    // An unusable URL is reported as a network error without sending anything; the other
    // operations do the same.
    if (!problem_.empty()) return BackendFailure{kNetworkError, problem_};
    return ListOf(HttpRequest("GET", base_ + "/v1/players/environments", "", ""), "environments");
}

Outcome<PlayerTokens> PlayerHttpBackend::SignInAnonymously(const std::string& secret,
                                                           const std::string& environment) {
    if (!problem_.empty()) return BackendFailure{kNetworkError, problem_};
    const json body = {{"secret", secret}, {"environment", environment}};
    return TokensOf(HttpRequest("POST", base_ + "/v1/players/anonymous", kJson, body.dump()));
}

Outcome<PlayerTokens> PlayerHttpBackend::Refresh(const std::string& refreshToken) {
    if (!problem_.empty()) return BackendFailure{kNetworkError, problem_};
    const json body = {{"refreshToken", refreshToken}};
    return TokensOf(
        HttpRequest("POST", base_ + "/v1/players/anonymous/refresh", kJson, body.dump()));
}

Outcome<Done> PlayerHttpBackend::SignOut(const std::string& accessToken) {
    if (!problem_.empty()) return BackendFailure{kNetworkError, problem_};
    // The token travels as a separate argument and the body is empty, so no content type is given.
    return DoneOf(
        HttpRequest("POST", base_ + "/v1/players/anonymous/sign-out", "", "", accessToken));
}

Outcome<std::string> PlayerHttpBackend::GetName(const std::string& accessToken) {
    if (!problem_.empty()) return BackendFailure{kNetworkError, problem_};
    return NameOf(HttpRequest("GET", base_ + "/v1/players/me/name", "", "", accessToken));
}

Outcome<std::string> PlayerHttpBackend::SetName(const std::string& accessToken,
                                                const std::string& name) {
    if (!problem_.empty()) return BackendFailure{kNetworkError, problem_};
    // The double braces make an object with one pair, {"name": ...}, not an array.
    const json body = {{"name", name}};
    // The replace handler writes U+FFFD for bytes that are not valid UTF-8, where a plain dump()
    // would throw.
    return NameOf(HttpRequest("PUT", base_ + "/v1/players/me/name", kJson,
                              body.dump(-1, ' ', false, json::error_handler_t::replace),
                              accessToken));
}

Outcome<Done> PlayerHttpBackend::Save(const std::string& accessToken,
                                      const std::map<std::string, json>& items) {
    if (!problem_.empty()) return BackendFailure{kNetworkError, problem_};
    // Starting from an empty object makes an empty map send {"items":{}} rather than a null.
    json body = {{"items", json::object()}};
    for (const auto& [k, v] : items) body["items"][k] = v;
    return DoneOf(HttpRequest("POST", base_ + "/v1/cloud-save/items", kJson,
                              body.dump(-1, ' ', false, json::error_handler_t::replace),
                              accessToken));
}

Outcome<std::map<std::string, json>> PlayerHttpBackend::Load(const std::string& accessToken,
                                                             const std::set<std::string>& keys) {
    if (!problem_.empty()) return BackendFailure{kNetworkError, problem_};
    // Keys are checked by the server; others are escaped so that it sees them as they are and
    // refuses them by name. A comma separates keys in the query, so a key holding one is
    // refused here rather than read as two.
    std::string list;
    for (const std::string& k : keys) {
        if (k.find(',') != std::string::npos)
            return BackendFailure{kInvalidCloudKeyCode, "key \"" + k + "\": holds a comma"};
        if (!list.empty()) list += ',';
        // Each key is escaped by itself so that the separating commas stay literal: the keys "a"
        // and "b c" give "a,b%20c". The set supplies them sorted and without duplicates.
        list += Escaped(k);
    }
    auto body = ObjectOf(
        HttpRequest("GET", base_ + "/v1/cloud-save/items?keys=" + list, "", "", accessToken),
        "a set of items");
    if (auto* f = std::get_if<BackendFailure>(&body)) return *f;
    const json& j = std::get<json>(body);
    if (!j.contains("items") || !j["items"].is_object())
        return BackendFailure{0, "the server's answer has no items"};
    std::map<std::string, json> out;
    for (const auto& [k, v] : j["items"].items()) out[k] = v;
    return out;
}

Outcome<Done> PlayerHttpBackend::Delete(const std::string& accessToken, const std::string& key) {
    if (!problem_.empty()) return BackendFailure{kNetworkError, problem_};
    // Escaping keeps the key within one path segment: "a/b" is sent as "a%2Fb".
    return DoneOf(
        HttpRequest("DELETE", base_ + "/v1/cloud-save/items/" + Escaped(key), "", "", accessToken));
}

Outcome<std::vector<std::string>> PlayerHttpBackend::Keys(const std::string& accessToken) {
    if (!problem_.empty()) return BackendFailure{kNetworkError, problem_};
    return ListOf(HttpRequest("GET", base_ + "/v1/cloud-save/keys", "", "", accessToken), "keys");
}

}  // namespace kelp
