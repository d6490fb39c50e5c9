#pragma once
// Logging at three levels (information, warning, error) through spdlog: to the console, to a
// log file in the data directory, and to an in-memory capture that reports and tests read.
#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelp::log {

enum class Level { Info = 0, Warning = 1, Error = 2 };

/// Name of a level as it appears in reports: "info", "warning", "error".
const char* LevelName(Level level);

struct Line {
    Level level;
    std::string text;
};

/// Writes one line at the given level to every sink.
void Write(Level level, std::string_view text);

template <class... Args>
void Info(fmt::format_string<Args...> f, Args&&... args) {
    Write(Level::Info, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void Warn(fmt::format_string<Args...> f, Args&&... args) {
    Write(Level::Warning, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void Error(fmt::format_string<Args...> f, Args&&... args) {
    Write(Level::Error, fmt::format(f, std::forward<Args>(args)...));
}

struct Options {
    bool console = true;
    std::string file;  // empty: no log file
};

/// Replaces the sinks. Until called, lines go to the console only. The capture is always on.
void Configure(const Options& options);

/// Every line written since the last ClearCaptured (bounded: the oldest go first past 100,000).
std::vector<Line> Captured();
/// Lines written per level since the last ClearCaptured (not bounded).
std::array<std::size_t, 3> CapturedCounts();
void ClearCaptured();

/// Tests: silence the console while keeping the capture.
void SetConsole(bool on);

}  // namespace kelp::log
