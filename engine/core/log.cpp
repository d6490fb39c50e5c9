/*
 * Sends each line to two places: an in-memory capture guarded by its own mutex, and a spdlog
 * logger whose sinks can be replaced. Write fills the capture first and then calls the logger;
 * Configure swaps in a new logger while the capture stays as it was. Both live in function-local
 * statics, made on first use, so logging works before Configure is called.
 */
#include "engine/core/log.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <deque>
#include <mutex>

namespace kelp::log {
namespace {

constexpr std::size_t kCaptureLimit = 100000;

struct Capture {
    std::mutex mutex;
    std::deque<Line> lines;
    // Indexed by the Level value, and not lowered when old lines are dropped from the deque.
    std::array<std::size_t, 3> counts{};
};

Capture& capture() {
    static Capture c;
    return c;
}

spdlog::level::level_enum ToSpd(Level l) {
    switch (l) {
        case Level::Info:
            return spdlog::level::info;
        case Level::Warning:
            return spdlog::level::warn;
        case Level::Error:
            return spdlog::level::err;
    }
    return spdlog::level::info;
}

struct State {
    std::shared_ptr<spdlog::logger> logger;
    std::shared_ptr<spdlog::sinks::sink> console;
    // Set by SetConsole; while false, Configure leaves the console out even if its options ask for
    // it.
    bool consoleOn = true;
};

State& state() {
    static State s = [] {
        State st;
        st.console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
        st.console->set_pattern("[%l] %v");
        st.logger = std::make_shared<spdlog::logger>("kelp", st.console);
        st.logger->set_level(spdlog::level::info);
        return st;
    }();
    return s;
}

}  // namespace

const char* LevelName(Level level) {
    switch (level) {
        case Level::Info:
            return "info";
        case Level::Warning:
            return "warning";
        case Level::Error:
            return "error";
    }
    return "info";
}

void Write(Level level, std::string_view text) {
    {
        Capture& c = capture();
        std::lock_guard lock(c.mutex);
        c.counts[static_cast<int>(level)]++;
        c.lines.push_back(Line{level, std::string(text)});
        if (c.lines.size() > kCaptureLimit) c.lines.pop_front();
    }
    // The text goes in as an argument, so braces inside it are not read as a format.
    state().logger->log(ToSpd(level), "{}", text);
}

void Configure(const Options& options) {
    State& s = state();
    std::vector<spdlog::sink_ptr> sinks;
    if (options.console && s.consoleOn) sinks.push_back(s.console);
    if (!options.file.empty()) {
        try {
            // False opens the file for appending.
            auto file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(options.file, false);
            file->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
            sinks.push_back(file);
        } catch (const std::exception& e) {
            // The logger is replaced before Error is called, since Error writes through it: the
            // message reaches the console if that is on, and the capture.
            s.logger = std::make_shared<spdlog::logger>("kelp", sinks.begin(), sinks.end());
            Error("Cannot open the log file {}: {}", options.file, e.what());
            return;
        }
    }
    s.logger = std::make_shared<spdlog::logger>("kelp", sinks.begin(), sinks.end());
    s.logger->set_level(spdlog::level::info);
    s.logger->flush_on(spdlog::level::info);
}

std::vector<Line> Captured() {
    Capture& c = capture();
    std::lock_guard lock(c.mutex);
    return {c.lines.begin(), c.lines.end()};
}

std::array<std::size_t, 3> CapturedCounts() {
    Capture& c = capture();
    std::lock_guard lock(c.mutex);
    return c.counts;
}

void ClearCaptured() {
    Capture& c = capture();
    std::lock_guard lock(c.mutex);
    c.lines.clear();
    c.counts = {};
}

void SetConsole(bool on) {
    State& s = state();
    s.consoleOn = on;
    // The empty file name leaves out a log file set earlier.
    Configure(Options{on, {}});
}

}  // namespace kelp::log
