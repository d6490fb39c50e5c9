#pragma once
// Password resets by mailed link. A request for any well-formed address is accepted alike, so
// the answer never tells whether an account has it; only a password account gets mail, with a
// single-use token that replaces any earlier one. Completing the reset sets the new password,
// spends the token and ends every session of the account in one transaction.
#include <optional>
#include <string>
#include <string_view>

#include "server/core_settings.h"
#include "server/password_hasher.h"
#include "server/storage.h"

namespace kelp::server {

class JsonLog;
class Mailer;

class PasswordReset {
  public:
    PasswordReset(Storage& storage, PasswordHasher& hasher, Mailer& mailer, JsonLog& log,
                  CoreSettings settings, std::string mailFrom, NowFn now = SystemNow);

    /// Checks e-mail given (37) and well formed (11), then the address's cooldown (rate
    /// limit, for every address alike); mails a link when a password account has it.
    void Request(const std::optional<std::string>& email);

    /// Whether `token` can still set a password.
    bool Usable(std::string_view token);

    /// Checks the token (InvalidResetToken), the two passwords alike (PasswordsDiffer) and the
    /// password rules, then sets it.
    void Complete(std::string_view token, const std::string& password, const std::string& repeated);

  private:
    Storage& storage_;
    PasswordHasher& hasher_;
    Mailer& mailer_;
    JsonLog& log_;
    CoreSettings settings_;
    std::string mailFrom_;
    NowFn now_;
};

}  // namespace kelp::server
