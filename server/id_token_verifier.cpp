/*
 * Turns a compact JWS into a VerifiedIdentity or throws IdTokenRefused with the check that failed.
 * Verify reads the header to learn the key id, gets the key through KeysFor, checks the signature,
 * and only then parses the claims and tests them. KeysFor answers from a cached key set and calls
 * Load when the id is unknown and the last attempt is old enough. The cached set and the time of
 * that attempt are shared between threads under one mutex; a caller keeps its set through a shared
 * pointer, so a reload does not pull keys from under a running check.
 */
#include "server/id_token_verifier.h"

#include <cjose/cjose.h>
#include <sodium.h>

#include <map>
#include <nlohmann/json.hpp>

#include "engine/core/text_file.h"
#include "server/account_core.h"
#include "server/request_json.h"
#include "server/url_fetch.h"

namespace kelp::server {
namespace {

using json = nlohmann::json;

// Bounds the decoding and parsing work a token can cause; Verify tests it before looking at any
// content.
constexpr std::size_t kMaxTokenBytes = 16 * 1024;

std::optional<std::string> DecodeSegment(std::string_view text) {
    // Base64 yields three bytes for four characters, so a buffer as long as the text always
    // suffices; it is cut to the real length afterwards.
    std::string out(text.size(), '\0');
    std::size_t length = 0;
    // With no ignore list and no end pointer, libsodium fails on any character outside the URL
    // alphabet, including padding and white space, instead of stopping there.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

// An object with no key twice: a repeated "alg" or "aud" could be read one way here and
// another way by the library that checks the signature.
json ParseObject(const std::string& text) {
    try {
        return ParseRequestObject(text);
    } catch (const std::exception&) {
        // Becomes a JSON null, which callers test with is_null(); a parse error thus never leaves
        // as a foreign exception type.
        return nullptr;
    }
}

bool Listed(const std::vector<std::string>& list, const std::string& value) {
    for (const std::string& v : list) {
        if (v == value) return true;
    }
    return false;
}

// A missing claim gives nullopt and leaves the decision to the caller, while one of the wrong type
// refuses the token at once. Fractional times are accepted, hence double.
std::optional<double> NumberClaim(const json& claims, const char* name) {
    auto it = claims.find(name);
    if (it == claims.end()) return std::nullopt;
    if (!it->is_number()) throw IdTokenRefused(std::string(name) + " is not a number");
    return it->get<double>();
}

// Missing and null both read as "", so callers that need the claim must treat an empty text as
// absent.
std::string TextClaim(const json& claims, const char* name) {
    auto it = claims.find(name);
    if (it == claims.end() || it->is_null()) return "";
    if (!it->is_string()) throw IdTokenRefused(std::string(name) + " is not a text");
    return it->get<std::string>();
}

}  // namespace

// Owns the cjose keys: the raw pointers live as long as the last shared pointer to the set, and
// are released once each.
struct IdTokenVerifier::Keys {
    std::map<std::string, cjose_jwk_t*> byKid;
    ~Keys() {
        for (auto& [kid, key] : byKid) cjose_jwk_release(key);
    }
};

// The injectable clock judges the token's times only; the pause between key loads runs on the
// steady clock.
IdTokenVerifier::IdTokenVerifier(IdTokenSettings settings, Clock now)
    : settings_(std::move(settings)), now_(now ? std::move(now) : Clock(SystemNow)) {}

IdTokenVerifier::~IdTokenVerifier() = default;

// Reads the key document and builds a fresh set without touching the cached one. Returns null with
// `error` filled when the document cannot be had or is no key set; a document without a usable key
// still gives an empty set.
std::shared_ptr<const IdTokenVerifier::Keys> IdTokenVerifier::Load(std::string& error) {
    std::string text;
    if (settings_.jwks.rfind("https://", 0) == 0 || settings_.jwks.rfind("http://", 0) == 0) {
        FetchResult r = FetchUrl(settings_.jwks);
        if (!r.ok) {
            error = "the signing keys could not be fetched: " + r.error;
            return nullptr;
        }
        text = std::move(r.body);
    } else {
        const TextFile file = ReadTextFile(settings_.jwks, TextFileLimits{1 << 20, true});
        if (!file.ok()) {
            error = "the signing keys could not be read: " + file.error;
            return nullptr;
        }
        text = file.text;
    }
    const json doc = ParseObject(text);
    if (doc.is_null() || !doc.contains("keys") || !doc["keys"].is_array()) {
        error = "the signing keys are not a JWKS document";
        return nullptr;
    }
    auto keys = std::make_shared<Keys>();
    for (const json& k : doc["keys"]) {
        // Only RSA signing keys for RS256 are of use; anything else is passed over.
        if (!k.is_object() || k.value("kty", "") != "RSA") continue;
        if (k.contains("use") && k["use"] != "sig") continue;
        if (k.contains("alg") && k["alg"] != "RS256") continue;
        if (!k.contains("kid") || !k["kid"].is_string() || !k.contains("n") || !k.contains("e"))
            continue;
        // Rebuilt from the public members alone, so nothing else in the published entry reaches
        // the import.
        const json pub = {{"kty", "RSA"}, {"kid", k["kid"]}, {"n", k["n"]}, {"e", k["e"]}};
        const std::string pubText = pub.dump();
        cjose_err err{};
        cjose_jwk_t* key = cjose_jwk_import(pubText.c_str(), pubText.size(), &err);
        // One entry that cjose cannot import does not spoil the others.
        if (!key) continue;
        const std::string kid = k["kid"].get<std::string>();
        auto [it, fresh] = keys->byKid.emplace(kid, key);
        // On a repeated kid the first key stays and the map did not take this one, so it is
        // released here.
        if (!fresh) cjose_jwk_release(key);
    }
    return keys;
}

std::shared_ptr<const IdTokenVerifier::Keys> IdTokenVerifier::KeysFor(const std::string& kid,
                                                                      bool& found) {
    // Held through the load as well: threads that meet a new kid together wait for one load, then
    // find the key in its result.
    std::lock_guard lock(mutex_);
    found = keys_ && keys_->byKid.count(kid);
    if (found) return keys_;
    const auto now = std::chrono::steady_clock::now();
    // With 60 seconds, a load at 0 makes an unknown kid at 30 return the old set unsearched
    // further, and one at 60 load again. The set returned may be null if no load has succeeded, so
    // `found` must be tested before it is used.
    if (lastLoad_ && now - *lastLoad_ < std::chrono::seconds(settings_.refetchSeconds)) {
        return keys_;
    }
    // Noted before the attempt, so a failed load also starts the pause and a failing source is not
    // asked on every request.
    lastLoad_ = now;
    std::string error;
    auto loaded = Load(error);
    if (!loaded) throw IdTokenRefused(error);
    // Replaced only after a successful load; after a failure the earlier keys keep serving the ids
    // they hold.
    keys_ = std::move(loaded);
    found = keys_->byKid.count(kid) > 0;
    return keys_;
}

VerifiedIdentity IdTokenVerifier::Verify(const std::string& token,
                                         const std::optional<std::string>& nonce) {
    if (!configured()) throw IdTokenRefused("Google sign-in is not configured on this server");
    if (token.empty() || token.size() > kMaxTokenBytes)
        throw IdTokenRefused("the ID token is missing or too long");
    const std::size_t dot1 = token.find('.');
    // A missing first dot carries npos over into dot2, so the next test covers no dots, one dot
    // and more than two.
    const std::size_t dot2 = dot1 == std::string::npos ? dot1 : token.find('.', dot1 + 1);
    if (dot2 == std::string::npos || token.find('.', dot2 + 1) != std::string::npos)
        throw IdTokenRefused("the ID token is not a compact JWS");

    // The algorithm first, from the header alone.
    const auto headerText = DecodeSegment(std::string_view(token).substr(0, dot1));
    const json header = headerText ? ParseObject(*headerText) : json(nullptr);
    if (header.is_null()) throw IdTokenRefused("the ID token's header cannot be read");
    auto alg = header.find("alg");
    if (alg == header.end() || !alg->is_string() || alg->get<std::string>() != "RS256")
        throw IdTokenRefused("the ID token is not signed with RS256");
    auto kidIt = header.find("kid");
    if (kidIt == header.end() || !kidIt->is_string() || kidIt->get<std::string>().empty())
        throw IdTokenRefused("the ID token names no key");
    const std::string kid = kidIt->get<std::string>();

    bool found = false;
    const auto keys = KeysFor(kid, found);
    if (!found) throw IdTokenRefused("the ID token's key is not one of the issuer's");
    // Borrowed from the set, which `keys` keeps alive to the end of this call.
    const cjose_jwk_t* key = keys->byKid.at(kid);

    cjose_err err{};
    cjose_jws_t* jws = cjose_jws_import(token.data(), token.size(), &err);
    if (!jws) throw IdTokenRefused("the ID token cannot be read");
    // Releases the JWS on every way out, including the throws below.
    std::unique_ptr<cjose_jws_t, void (*)(cjose_jws_t*)> guard(jws, cjose_jws_release);
    if (!cjose_jws_verify(jws, key, &err))
        throw IdTokenRefused("the ID token's signature is wrong");
    uint8_t* plain = nullptr;
    std::size_t plainLength = 0;
    if (!cjose_jws_get_plaintext(jws, &plain, &plainLength, &err))
        throw IdTokenRefused("the ID token holds no claims");
    // Taken from the JWS whose signature has just been verified, and copied, since the plaintext
    // buffer belongs to it.
    const json claims = ParseObject(std::string(reinterpret_cast<const char*>(plain), plainLength));
    if (claims.is_null()) throw IdTokenRefused("the ID token's claims cannot be read");

    const std::string iss = TextClaim(claims, "iss");
    if (!Listed(settings_.issuers, iss))
        throw IdTokenRefused("the ID token's issuer is not accepted");

    // aud may be a text or an array of texts; both end up in one list, and any other type leaves
    // it empty and is refused below.
    std::vector<std::string> audiences;
    const auto aud = claims.find("aud");
    if (aud != claims.end() && aud->is_string()) {
        audiences.push_back(aud->get<std::string>());
    } else if (aud != claims.end() && aud->is_array()) {
        for (const json& a : *aud) {
            if (!a.is_string()) throw IdTokenRefused("aud holds a value that is not a text");
            audiences.push_back(a.get<std::string>());
        }
    }
    bool ours = false;
    for (const std::string& a : audiences) ours = ours || Listed(settings_.clientIds, a);
    if (!ours) throw IdTokenRefused("the ID token is not meant for this game");
    // For aud ["ours", "other"] one match is not enough: azp must be a configured client id too. A
    // missing azp reads as "".
    if (audiences.size() > 1 && !Listed(settings_.clientIds, TextClaim(claims, "azp")))
        throw IdTokenRefused("the ID token's authorized party is not this game");

    const double now = double(now_());
    const double skew = double(settings_.skewSeconds);
    const auto exp = NumberClaim(claims, "exp");
    const auto iat = NumberClaim(claims, "iat");
    const auto nbf = NumberClaim(claims, "nbf");
    if (!exp || !iat) throw IdTokenRefused("the ID token lacks exp or iat");
    // The skew widens each limit: with 60 seconds, exp 1000 passes until 1060 and fails at 1061,
    // while iat 1100 passes from 1040 on.
    if (now > *exp + skew) throw IdTokenRefused("the ID token has expired");
    if (*iat > now + skew) throw IdTokenRefused("the ID token is issued in the future");
    if (nbf && *nbf > now + skew) throw IdTokenRefused("the ID token is not valid yet");

    // Without an expected nonce the claim is not looked at; with one, a token lacking it compares
    // as "".
    if (nonce && TextClaim(claims, "nonce") != *nonce)
        throw IdTokenRefused("the ID token's nonce is not the one sent");

    VerifiedIdentity id;
    id.issuer = iss;
    id.subject = TextClaim(claims, "sub");
    if (id.subject.empty() || id.subject.size() > 255)
        throw IdTokenRefused("the ID token's subject is missing or too long");
    id.email = TextClaim(claims, "email");
    id.name = TextClaim(claims, "name");
    return id;
}

}  // namespace kelp::server
