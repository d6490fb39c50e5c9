#include "server/json_log.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

#include "server/email_address.h"
#include "server/tokens.h"

namespace kelp::server {
namespace {

const char* LevelName(JsonLog::Level level) {
    switch (level) {
        case JsonLog::Level::Info:
            return "info";
        case JsonLog::Level::Warning:
            return "warning";
        case JsonLog::Level::Error:
            break;
    }
    return "error";
}

int64_t NowMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string UtcTimestamp(int64_t unixMillis) {
    const time_t seconds = time_t(unixMillis / 1000);
    tm t{};
    gmtime_r(&seconds, &t);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, int(unixMillis % 1000));
    return buf;
}

std::string UtcSeconds(int64_t unixSeconds) {
    const time_t seconds = time_t(unixSeconds);
    tm t{};
    gmtime_r(&seconds, &t);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &t);
    return buf;
}

JsonLog::JsonLog(std::FILE* out, Level least, std::string emailKey)
    : out_(out), least_(least), emailKey_(std::move(emailKey)) {}

void JsonLog::Write(Level level, std::string_view event, nlohmann::json fields) {
    if (int(level) < int(least_)) return;
    // Time, level and event first, for people reading the log.
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["time"] = UtcTimestamp(NowMillis());
    line["level"] = LevelName(level);
    line["event"] = std::string(event);
    if (fields.is_object()) {
        for (auto& [k, v] : fields.items()) line[k] = nlohmann::ordered_json(v);
    }
    // Text from outside (a path, a database message) may not be UTF-8; a log line never fails.
    std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    text += '\n';
    // One write per line, no lock: the kernel keeps whole writes to one file apart, and
    // workers do not queue behind each other's logging.
    const int fd = ::fileno(out_);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += std::size_t(n);
    }
}

std::string JsonLog::Email(std::string_view email) const {
    std::string masked = MaskEmail(email);
    if (!emailKey_.empty()) {
        masked += '#';
        masked += KeyedTag(emailKey_, LowerEmail(email));
    }
    return masked;
}

}  // namespace kelp::server
