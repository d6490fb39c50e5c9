#pragma once
// The server's log: one JSON object per line on standard error, with the time, the level, an
// event name and its fields. What goes in is chosen by the caller; nothing here logs request
// bodies, query strings, headers, passwords or tokens, and addresses go in masked (Email()).
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kelp::server {

class JsonLog {
  public:
    enum class Level { Info = 0, Warning = 1, Error = 2 };

    /// Lines below `least` are dropped. `emailKey` (a secret, may be empty) adds a keyed tag to
    /// masked addresses, so that one address's lines can be followed without naming it.
    explicit JsonLog(std::FILE* out = stderr, Level least = Level::Info, std::string emailKey = {});

    void Write(Level level, std::string_view event,
               nlohmann::json fields = nlohmann::json::object());
    void Info(std::string_view event, nlohmann::json fields = nlohmann::json::object()) {
        Write(Level::Info, event, std::move(fields));
    }
    void Warn(std::string_view event, nlohmann::json fields = nlohmann::json::object()) {
        Write(Level::Warning, event, std::move(fields));
    }
    void Error(std::string_view event, nlohmann::json fields = nlohmann::json::object()) {
        Write(Level::Error, event, std::move(fields));
    }

    /// "j***@example.com", with "#" and a keyed tag of the lower-cased address when keyed.
    std::string Email(std::string_view email) const;

  private:
    std::FILE* out_;
    Level least_;
    std::string emailKey_;
};

/// "2026-03-01T14:05:09.123Z" for Unix milliseconds.
std::string UtcTimestamp(int64_t unixMillis);
/// "2026-03-01T14:05:09Z" for Unix seconds.
std::string UtcSeconds(int64_t unixSeconds);

}  // namespace kelp::server
