/*
 * Signs anonymous players in, renews and ends their sessions, and serves their names and cloud
 * saves. Sign-in turns the installation secret into a hash, finds or creates the account under it
 * and hands out tokens through Grant; later calls bring the access token, which Player resolves to
 * the user and the environment that the storage calls then work on. Arguments other than the
 * access token are checked before the transaction starts. Player counts requests in the throttle
 * table, which is why even the calls that just read data run in write mode.
 */
#include "server/player_core.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "server/api_error.h"
#include "server/json_log.h"
#include "server/request_json.h"
#include "server/throttle.h"
#include "server/tokens.h"

namespace kelp::server {
namespace {

using json = nlohmann::json;

// Stored as the issuer of every player's identity row and matched at each sign-in; with another
// value existing players would no longer be found and new ones be made in their place.
constexpr const char* kIssuer = "anonymous";
constexpr const char* kPlayer = "player";
constexpr std::size_t kMaxKeyBytes = 255;
constexpr std::size_t kMaxNameCharacters = 50;
// A secret of 128 bits is at least 22 base64 or 32 hex characters; anything shorter is no
// installation secret of ours.
constexpr std::size_t kMinSecretBytes = 22;
constexpr std::size_t kMaxSecretBytes = 256;

// Two lower-case digits a byte, high half first: 0xA7 gives 10 and 7, so "a7". The text is the
// stored identity subject, so a change of its form would cut players off from their accounts.
std::string HexOf(const TokenHash& h) {
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : h) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// True when the UTF-8 text holds a C0 or C1 control character or DEL.
bool HasControl(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) return true;
        // U+0080..U+009F are C2 80..C2 9F.
        if (c == 0xC2 && i + 1 < s.size()) {
            // The lead byte C2 is needed for the verdict: 80..9F also end ordinary letters, such
            // as C3 89 for É, which must pass.
            const auto d = static_cast<unsigned char>(s[i + 1]);
            if (d >= 0x80 && d <= 0x9F) return true;
        }
    }
    return false;
}

void CheckKey(std::string_view key) {
    if (!IsCloudKey(key)) {
        throw ApiError(ErrorCode::InvalidCloudKey,
                       fmt::format("key {}: expected 1 to 255 of A-Z a-z 0-9 _ -", Quoted(key)));
    }
}

}  // namespace

bool IsCloudKey(std::string_view key) {
    if (key.empty() || key.size() > kMaxKeyBytes) return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

// The digits derive from the player id alone, so they stay when the name changes, and two players
// can share them.
std::string TaggedName(std::string_view name, std::string_view playerId) {
    const TokenHash h = HashToken(playerId);
    // The first three bytes of the hash make a number below 16777216, cut to four digits: bytes 01
    // 02 03 give 66051, so #6051, and a remainder of 42 is padded to #0042.
    const unsigned n = (unsigned(h[0]) << 16 | unsigned(h[1]) << 8 | unsigned(h[2])) % 10000;
    return fmt::format("{}#{:04}", name, n);
}

PlayerCore::PlayerCore(Storage& storage, JsonLog& log, CoreSettings core, PlayerSettings settings,
                       NowFn now)
    : storage_(storage),
      log_(log),
      core_(std::move(core)),
      settings_(std::move(settings)),
      now_(std::move(now)) {}

// Issues a token pair on a new session when sessionId is empty, else on the given one, whose end
// moves to a full refreshTtl from now. The caller must have checked that this session is still
// live and the player's. The clear tokens go out in the returned grant alone; storage gets their
// hashes.
PlayerGrant PlayerCore::Grant(StorageTx& tx, int64_t userId, const std::string& playerId,
                              const std::string& environment, int64_t now,
                              std::optional<int64_t> sessionId) {
    PlayerGrant g;
    g.playerId = playerId;
    g.environment = environment;
    g.accessToken = NewToken();
    g.refreshToken = NewToken();
    // The client gets lifetimes, while storage keeps points in time: at now 1000 with an accessTtl
    // of 600 the client reads 600 and the token's row holds 1600.
    g.accessExpiresIn = core_.accessTtl;
    g.refreshExpiresIn = core_.refreshTtl;
    const int64_t end = now + core_.refreshTtl;
    const int64_t id =
        sessionId ? *sessionId : tx.InsertSession(userId, now, end, {kPlayer, environment});
    if (sessionId) tx.ExtendSession(id, end);
    tx.InsertAccessToken(HashToken(g.accessToken), id, now + core_.accessTtl);
    tx.InsertRefreshToken(HashToken(g.refreshToken), id, end);
    return g;
}

PlayerGrant PlayerCore::SignInAnonymously(const std::optional<std::string>& secret,
                                          const std::optional<std::string>& environment) {
    if (!secret || secret->empty()) throw ApiError(ErrorCode::MissingField, "secret: missing");
    if (secret->size() < kMinSecretBytes || secret->size() > kMaxSecretBytes) {
        throw ApiError(ErrorCode::InvalidInstallationSecret,
                       "secret: expected 22 to 256 bytes of a random installation secret");
    }
    // The default goes through the same list check, so a server that does not list production
    // refuses a request that names no environment.
    const std::string env = environment.value_or("production");
    const auto& listed = settings_.environments;
    if (std::find(listed.begin(), listed.end(), env) == listed.end()) {
        throw ApiError(ErrorCode::UnknownEnvironment,
                       fmt::format("environment {}: not offered by this server", Quoted(env)));
    }
    const std::string subject = HexOf(HashToken(*secret));
    const std::string uid = RandomHex(16);
    bool created = false;
    PlayerGrant grant;
    storage_.Run(Storage::Mode::Write, [&](StorageTx& tx) {
        const int64_t now = now_();
        created = false;
        auto player = tx.AccountByIdentity(kIssuer, subject);
        if (!player) {
            NewIdentityAccount a{uid, kIssuer, subject, "", "", now};
            // No id comes back when another writer has taken the same issuer and subject first;
            // the row it made is then read instead.
            if (auto id = tx.InsertIdentityAccount(a)) {
                created = true;
                player = AccountRow{*id, uid, "", "", "", now};
            } else {
                player = tx.AccountByIdentity(kIssuer, subject);
            }
            if (!player) throw StorageUnavailable("player vanished while signing in");
        }
        // No session id is passed, so each sign-in opens a session of its own and leaves earlier
        // ones running.
        grant = Grant(tx, player->id, player->uid, env, now, std::nullopt);
    });
    log_.Info(created ? "player_created" : "player_signed_in",
              {{"player", grant.playerId}, {"environment", env}});
    return grant;
}

// Trades a refresh token for a new pair on the same session. The lambda records an outcome and
// returns rather than throws, because a throw would roll back the revocation that a reused token
// calls for; the errors are raised once Run has committed.
PlayerGrant PlayerCore::Refresh(const std::optional<std::string>& refreshToken) {
    if (!refreshToken || refreshToken->empty()) {
        throw ApiError(ErrorCode::MissingField, "refreshToken: missing");
    }
    const TokenHash hash = HashToken(*refreshToken);
    enum class Outcome { Granted, Unknown, Reused } outcome = Outcome::Unknown;
    PlayerGrant grant;
    storage_.Run(Storage::Mode::Write, [&](StorageTx& tx) {
        const int64_t now = now_();
        auto row = tx.Refresh(hash);
        if (!row || row->scope.kind != kPlayer) return;
        // Tested before expiry and revocation, so a token used twice is reported as reused even
        // when its session has ended already.
        if (row->spent) {
            // Two holders of one token: the session ends for both (committed before refusing).
            tx.RevokeSession(row->sessionId, now);
            outcome = Outcome::Reused;
            return;
        }
        if (row->sessionRevoked || row->expiresAt <= now || row->sessionExpiresAt <= now) return;
        auto player = tx.AccountById(row->userId);
        if (!player) return;
        tx.SpendRefresh(hash, now);
        grant = Grant(tx, player->id, player->uid, row->scope.environment, now, row->sessionId);
        outcome = Outcome::Granted;
    });
    if (outcome == Outcome::Granted) return grant;
    if (outcome == Outcome::Reused) {
        throw ApiError(ErrorCode::RefreshTokenReused,
                       "the refresh token was already used; the session has been ended");
    }
    throw ApiError(ErrorCode::InvalidRefreshToken,
                   "the refresh token is unknown, expired or of a session that has ended");
}

// Resolves an access token to its live player session, then counts the request. The caller must
// pass a write transaction, since ThrottleCount stores the new count.
SessionOwner PlayerCore::Player(StorageTx& tx, std::string_view accessToken, int64_t now) {
    if (accessToken.empty()) {
        throw ApiError(ErrorCode::Unauthenticated, "sign in first: no access token was sent");
    }
    auto owner = tx.LiveAccess(HashToken(accessToken), now);
    if (!owner || owner->scope.kind != kPlayer) {
        throw ApiError(ErrorCode::Unauthenticated,
                       "the access token is unknown, expired, of a session that has ended or "
                       "not a player's");
    }
    if (settings_.limits) {
        const ThrottleRule rule{"player-requests", settings_.requestsPerMinute, 60};
        // Keyed by player rather than token, so several sessions or renewed tokens share one
        // limit.
        const TokenHash subject = HashToken(owner->uid);
        if (const int64_t wait = ThrottleWait(tx, rule, subject, now); wait > 0) {
            throw ApiError(ErrorCode::RateLimited,
                           "too many requests from this player; try again later", int(wait));
        }
        ThrottleCount(tx, rule, subject, now);
    }
    return *owner;
}

void PlayerCore::SignOut(std::string_view accessToken) {
    storage_.Run(Storage::Mode::Write, [&](StorageTx& tx) {
        const int64_t now = now_();
        // Goes to LiveAccess directly instead of Player, so a player over the request limit can
        // still sign out.
        auto owner = tx.LiveAccess(HashToken(accessToken), now);
        if (accessToken.empty() || !owner || owner->scope.kind != kPlayer) {
            throw ApiError(ErrorCode::Unauthenticated,
                           "the access token is unknown, expired or not a player's");
        }
        // Ends the access and refresh tokens of the session at once, as the checks of both test
        // the session's revocation.
        tx.RevokeSession(owner->sessionId, now);
    });
}

json PlayerCore::Name(std::string_view accessToken) {
    json out;
    storage_.Run(Storage::Mode::Write, [&](StorageTx& tx) {
        const SessionOwner owner = Player(tx, accessToken, now_());
        auto row = tx.AccountById(owner.userId);
        if (!row) throw ApiError(ErrorCode::Unauthenticated, "the player no longer exists");
        out = {{"playerId", row->uid},
               {"name", row->displayName.empty() ? "" : TaggedName(row->displayName, row->uid)}};
    });
    return out;
}

json PlayerCore::SetName(std::string_view accessToken, const std::optional<std::string>& name) {
    if (!name) throw ApiError(ErrorCode::MissingField, "name: missing");
    const std::size_t n = CountCharacters(*name);
    if (n < 1 || n > kMaxNameCharacters || HasControl(*name)) {
        throw ApiError(ErrorCode::InvalidPlayerName,
                       fmt::format("name: {} characters; expected 1 to 50 and no control "
                                   "characters",
                                   n));
    }
    json out;
    storage_.Run(Storage::Mode::Write, [&](StorageTx& tx) {
        const SessionOwner owner = Player(tx, accessToken, now_());
        tx.SetDisplayName(owner.userId, *name);
        out = {{"playerId", owner.uid}, {"name", TaggedName(*name, owner.uid)}};
    });
    return out;
}

void PlayerCore::Save(std::string_view accessToken, const json& items) {
    if (!items.is_object()) {
        throw ApiError(ErrorCode::WrongType, "items: expected an object of key: value");
    }
    if (items.empty()) throw ApiError(ErrorCode::MissingField, "items: no item to save");
    if (int(items.size()) > settings_.maxItemsPerSave) {
        throw ApiError(ErrorCode::TooManyItems,
                       fmt::format("items: {} in one save; at most {}", items.size(),
                                   settings_.maxItemsPerSave));
    }
    std::vector<CloudItemRow> rows;
    for (const auto& [key, value] : items.items()) {
        CheckKey(key);
        // The limit applies to the JSON text as stored, quotes included: the string hi counts 4
        // bytes.
        std::string text = value.dump();
        if (text.size() > settings_.maxValueBytes) {
            throw ApiError(ErrorCode::CloudValueTooLarge,
                           fmt::format("value of {}: {} bytes of JSON; at most {}", key,
                                       text.size(), settings_.maxValueBytes));
        }
        rows.push_back({key, std::move(text)});
    }
    storage_.Run(Storage::Mode::Write, [&](StorageTx& tx) {
        const int64_t now = now_();
        const SessionOwner owner = Player(tx, accessToken, now);
        const std::string& env = owner.scope.environment;
        const std::vector<std::string> held = tx.CloudKeys(owner.userId, env);
        std::size_t total = held.size();
        // Overwriting a held key adds nothing: 1999 held keys and a save of one of them plus two
        // new ones give 2001, above a maxKeys of 2000, and the whole save is refused.
        // binary_search needs the byte order in which CloudKeys sorts.
        for (const CloudItemRow& r : rows) {
            if (!std::binary_search(held.begin(), held.end(), r.key)) ++total;
        }
        if (total > std::size_t(settings_.maxKeys)) {
            throw ApiError(ErrorCode::TooManyKeys,
                           fmt::format("this save would hold {} keys; a player may hold {}", total,
                                       settings_.maxKeys));
        }
        for (const CloudItemRow& r : rows) tx.PutCloudItem(owner.userId, env, r, now);
    });
}

json PlayerCore::Load(std::string_view accessToken, const std::vector<std::string>& keys) {
    if (keys.empty()) throw ApiError(ErrorCode::MissingField, "keys: none given");
    std::set<std::string> unique;
    for (const std::string& k : keys) {
        CheckKey(k);
        unique.insert(k);
    }
    if (int(unique.size()) > settings_.maxItemsPerSave) {
        throw ApiError(ErrorCode::TooManyItems,
                       fmt::format("keys: {} in one load; at most {}", unique.size(),
                                   settings_.maxItemsPerSave));
    }
    json items = json::object();
    storage_.Run(Storage::Mode::Write, [&](StorageTx& tx) {
        const SessionOwner owner = Player(tx, accessToken, now_());
        const std::vector<std::string> wanted(unique.begin(), unique.end());
        items = json::object();
        // Parses back what Save dumped; keys without a row are absent from the answer rather than
        // null.
        for (const CloudItemRow& r : tx.CloudItems(owner.userId, owner.scope.environment, wanted))
            items[r.key] = json::parse(r.value);
    });
    return {{"items", items}};
}

void PlayerCore::Delete(std::string_view accessToken, std::string_view key) {
    CheckKey(key);
    storage_.Run(Storage::Mode::Write, [&](StorageTx& tx) {
        const SessionOwner owner = Player(tx, accessToken, now_());
        tx.DeleteCloudItem(owner.userId, owner.scope.environment, key);
    });
}

json PlayerCore::Keys(std::string_view accessToken) {
    json out;
    storage_.Run(Storage::Mode::Write, [&](StorageTx& tx) {
        const SessionOwner owner = Player(tx, accessToken, now_());
        out = {{"keys", tx.CloudKeys(owner.userId, owner.scope.environment)}};
    });
    return out;
}

}  // namespace kelp::server
