/*
 * Drives a password reset from the mailed request to the changed password. Request stores the hash
 * of a fresh token and mails the token itself; Usable and Complete hash what the link brings back
 * and look that hash up. Slow work, namely hashing the password and sending the mail, happens
 * outside the storage transactions, so no write turn is held for it.
 */
#include "server/password_reset.h"

#include "server/account_core.h"
#include "server/api_error.h"
#include "server/email_address.h"
#include "server/json_log.h"
#include "server/outbox.h"
#include "server/throttle.h"
#include "server/tokens.h"

namespace kelp::server {
namespace {

// A token expires at the very second of expiresAt: with expiresAt 1000 it is live at 999 and dead
// at 1000.
bool Live(const std::optional<ResetRow>& row, int64_t now) {
    return row && !row->consumed && row->expiresAt > now;
}

ApiError Unusable() {
    return ApiError(ErrorCode::InvalidResetToken,
                    "this reset link is unknown, used or expired; ask for a new one");
}

}  // namespace

PasswordReset::PasswordReset(Storage& storage, PasswordHasher& hasher, Mailer& mailer, JsonLog& log,
                             CoreSettings settings, std::string mailFrom, NowFn now)
    : storage_(storage),
      hasher_(hasher),
      mailer_(mailer),
      log_(log),
      settings_(std::move(settings)),
      mailFrom_(std::move(mailFrom)),
      now_(std::move(now)) {}

void PasswordReset::Request(const std::optional<std::string>& email) {
    if (!email || email->empty()) throw ApiError(ErrorCode::MissingEmail, "email: missing");
    if (!IsWellFormedEmail(*email))
        throw ApiError(ErrorCode::InvalidEmail, "email: not a well-formed address");
    const std::string lower = LowerEmail(*email);
    const ThrottleRule cooldown{"reset", 1, settings_.resetCooldown};
    // Lower-cased before hashing, so that spellings that differ in case share one cooldown; the
    // throttle table gets the hash, not the address.
    const TokenHash subject = HashToken(lower);
    int64_t wait = 0;
    std::string token;
    std::string to;
    storage_.Run(Storage::Mode::Write, [&](StorageTx& tx) {
        const int64_t now = now_();
        if (settings_.addressLimits && settings_.resetCooldown > 0) {
            wait = ThrottleWait(tx, cooldown, subject, now);
            if (wait > 0) return;
            ThrottleCount(tx, cooldown, subject, now);
        }
        // Looked up after the count, so an address without an account runs into the cooldown too.
        auto account = tx.AccountByEmail(lower);
        if (!account) return;
        token = NewToken();
        to = account->email;
        // Must come before the insert: it marks every unconsumed token of the account, so
        // afterwards it would retire the new one as well.
        tx.RetireResetTokens(account->id, now);
        tx.InsertResetToken(HashToken(token), account->id, now, now + settings_.resetTtl);
    });
    if (wait > 0) {
        throw ApiError(ErrorCode::RateLimited,
                       "a reset was asked for this address a moment ago; try again later",
                       int(wait));
    }
    // No token means no password account; the caller sees the same silent return as after a mail.
    if (token.empty()) return;
    Mail mail;
    mail.from = mailFrom_;
    mail.to = to;
    mail.subject = "Reset your Kelp password";
    // Whole minutes, rounded down but shown as at least 1: 3600 s gives 60, 90 s gives 1, and 30 s
    // gives 0, shown as 1.
    const int64_t minutes = settings_.resetTtl / 60;
    mail.text =
        "Someone asked to reset the password of the Kelp account of this address.\n"
        "To choose a new password, open this link:\n\n" +
        settings_.publicUrl + "/reset?token=" + token + "\n\nThe link works once, for " +
        std::to_string(minutes > 0 ? minutes : 1) +
        " minutes. If you did not ask for it, ignore this message: your password stays as it is.\n";
    mailer_.Send(std::move(mail));
}

bool PasswordReset::Usable(std::string_view token) {
    if (token.empty()) return false;
    bool usable = false;
    storage_.Run(Storage::Mode::Read,
                 [&](StorageTx& tx) { usable = Live(tx.ResetToken(HashToken(token)), now_()); });
    return usable;
}

void PasswordReset::Complete(std::string_view token, const std::string& password,
                             const std::string& repeated) {
    // Refuses a dead link before the costly hash is computed.
    if (!Usable(token)) throw Unusable();
    if (password != repeated)
        throw ApiError(ErrorCode::PasswordsDiffer, "the two passwords differ");
    CheckNewPassword(password);
    const std::string hash = hasher_.Hash(password);
    const TokenHash tokenHash = HashToken(token);
    int64_t userId = 0;
    storage_.Run(Storage::Mode::Write, [&](StorageTx& tx) {
        const int64_t now = now_();
        // Checked again under the write lock: two tabs may post the same link at once.
        const auto row = tx.ResetToken(tokenHash);
        // Throwing here rolls the transaction back, so the losing tab changes neither password nor
        // sessions.
        if (!Live(row, now)) throw Unusable();
        tx.ConsumeResetToken(tokenHash, now);
        tx.SetPasswordHash(row->userId, hash);
        tx.RevokeUserSessions(row->userId, now);
        userId = row->userId;
    });
    log_.Info("password_reset", {{"user", userId}});
}

}  // namespace kelp::server
