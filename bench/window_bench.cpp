// What the window costs on a machine without a GPU: the game playing level 1-1 in a 1280 x 720
// window on a virtual display (Xvfb, started here and stopped by its process id) against a
// minimal SDL program that uploads a 480 x 270 frame and presents it scaled to the same window,
// each drawing the way it would choose on this machine (the game: its own choice; the minimal
// program: SDL's default renderer, which is OpenGL through Mesa's software rasteriser here).
// Both are separate processes, measured from outside between two readings of their CPU time
// once they have settled, at the same 60 frames a second.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_report.h"
#include "tests/engine/render/xvfb_server.h"

namespace {

constexpr int kWindowW = 1280, kWindowH = 720;
constexpr double kFps = 60;
constexpr double kSettleSeconds = 3;
constexpr double kMeasureSeconds = 6;

std::string Content() {
    return kelp::bench::ContentDir().empty() ? std::string(KELP_CONTENT_DIR)
                                             : kelp::bench::ContentDir();
}

struct Reading {
    double user = 0, system = 0;  // seconds of CPU so far, all threads
    double rssMb = 0;
    int threads = 0;
    bool ok = false;
};

Reading Read(pid_t pid) {
    Reading r;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return r;
    // After the name: state is field 3, utime and stime fields 14 and 15.
    std::istringstream rest(text.substr(close + 2));
    std::vector<std::string> f;
    for (std::string s; rest >> s;) f.push_back(s);
    if (f.size() < 13) return r;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    r.user = std::stod(f[11]) / tick;
    r.system = std::stod(f[12]) / tick;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) r.rssMb = std::stod(line.substr(6)) / 1024.0;
        if (line.rfind("Threads:", 0) == 0) r.threads = std::stoi(line.substr(8));
    }
    r.ok = true;
    return r;
}

struct Measured {
    double cpuPerFrame = NAN;  // seconds
    double cpuPerSecond = NAN;
    double sysShare = NAN;
    double rssMb = NAN;
    int threads = 0;
    std::string error;
};

// Lets `pid` settle, then takes its CPU time over the measuring stretch; ends it (SDL turns
// SIGTERM into a quit) and waits for it.
Measured Watch(pid_t pid) {
    Measured m;
    auto sleep = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
    sleep(kSettleSeconds);
    const Reading a = Read(pid);
    const auto t0 = std::chrono::steady_clock::now();
    sleep(kMeasureSeconds);
    const Reading b = Read(pid);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!a.ok || !b.ok) {
        m.error = "the program ended before it was measured";
        return m;
    }
    const double cpu = (b.user - a.user) + (b.system - a.system);
    m.cpuPerSecond = cpu / wall;
    m.cpuPerFrame = cpu / (wall * kFps);
    m.sysShare = cpu > 0 ? (b.system - a.system) / cpu : 0;
    m.rssMb = b.rssMb;
    m.threads = b.threads;
    return m;
}

// The minimal program: a streaming texture of the logical size, filled and uploaded each
// frame, copied over the whole window, presented; at most 60 frames a second.
[[noreturn]] void MinimalPresenter() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) _exit(2);
    SDL_Window* w = SDL_CreateWindow("min", 0, 0, kWindowW, kWindowH, 0);
    SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
    SDL_Texture* t =
        r ? SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 480, 270)
          : nullptr;
    if (!t) _exit(3);
    std::vector<Uint32> frame(480 * 270);
    const auto period = std::chrono::duration<double>(1.0 / kFps);
    for (Uint32 n = 0;; ++n) {
        const auto start = std::chrono::steady_clock::now();
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) _exit(0);
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = 0xFF000000u | ((static_cast<Uint32>(i) + n) & 0xFFFFFFu);
        SDL_UpdateTexture(t, nullptr, frame.data(), 480 * 4);
        SDL_RenderClear(r);
        SDL_RenderCopy(r, t, nullptr, nullptr);
        SDL_RenderPresent(r);
        const auto spent = std::chrono::steady_clock::now() - start;
        if (spent < period) std::this_thread::sleep_for(period - spent);
    }
}

struct Run {
    std::unique_ptr<kelp::xvfb::Server> server;
    std::string error;
    Run() {
        server = std::make_unique<kelp::xvfb::Server>(kWindowW, kWindowH, false);
        if (!server->ok()) error = server->error();
    }
};

std::vector<Measured>& GameRuns() {
    static std::vector<Measured> runs;
    return runs;
}

void BM_GameWindow(benchmark::State& state) {
    for (auto _ : state) {
        Run run;
        if (!run.error.empty()) return state.SkipWithError(run.error.c_str());
        const std::string data = (std::filesystem::temp_directory_path() /
                                  ("kelp-bench-window-" + std::to_string(getpid())))
                                     .string();
        std::filesystem::create_directories(data);
        const std::string content = Content();
        const std::string replay = content + "/replays/level-1-1.replay";
        const std::string frames = std::to_string(static_cast<int>(kFps * 60));
        pid_t pid = fork();
        if (pid == 0) {
            ::setenv("DISPLAY", run.server->display().c_str(), 1);
            ::unsetenv("SDL_VIDEODRIVER");
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            execl(KELP_GAME_EXE, KELP_GAME_EXE, "--content", content.c_str(), "--input",
                  replay.c_str(), "--frames", frames.c_str(), "--data-dir", data.c_str(),
                  "--window-size", "1280x720", "--mute", static_cast<char*>(nullptr));
            _exit(127);
        }
        Measured m = Watch(pid);
        // Which way the game drew, from its log.
        std::ifstream log(data + "/kelp.log");
        for (std::string line; std::getline(log, line);)
            if (line.find("Window:") != std::string::npos)
                state.SetLabel(line.substr(line.find("Window:")));
        std::filesystem::remove_all(data);
        if (!m.error.empty()) return state.SkipWithError(m.error.c_str());
        GameRuns().push_back(m);
        state.SetIterationTime(m.cpuPerFrame);
    }
}

void BM_MinimalPresent(benchmark::State& state) {
    for (auto _ : state) {
        Run run;
        if (!run.error.empty()) return state.SkipWithError(run.error.c_str());
        pid_t pid = fork();
        if (pid == 0) {
            ::setenv("DISPLAY", run.server->display().c_str(), 1);
            ::unsetenv("SDL_VIDEODRIVER");
            MinimalPresenter();
        }
        Measured m = Watch(pid);
        if (!m.error.empty()) return state.SkipWithError(m.error.c_str());
        state.SetIterationTime(m.cpuPerFrame);
        state.counters["threads"] = m.threads;
    }
}

// The median of the game's runs for one of its figures.
double GameMedian(double Measured::*field) {
    std::vector<double> v;
    for (const Measured& m : GameRuns()) v.push_back(m.*field);
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Interleaved, so that a busy machine's noise falls on both sides of the ratio.
    for (int rep = 0; rep < 2; ++rep) {
        benchmark::RegisterBenchmark("BM_GameWindow", BM_GameWindow)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_MinimalPresent", BM_MinimalPresent)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMicrosecond);
    }
    kelp::bench::Target(
        "window_frame_vs_min_present",
        [](const kelp::bench::Results& r) {
            return r.NsPerIteration("BM_GameWindow") / r.NsPerIteration("BM_MinimalPresent");
        },
        "<=", 1.5);
    kelp::bench::Figure(
        "window_cpu_per_s",
        [](const kelp::bench::Results&) { return GameMedian(&Measured::cpuPerSecond); }, "s");
    kelp::bench::Figure(
        "window_rss_mb", [](const kelp::bench::Results&) { return GameMedian(&Measured::rssMb); },
        "MB");
    kelp::bench::Figure(
        "window_threads",
        [](const kelp::bench::Results&) {
            std::vector<double> v;
            for (const Measured& m : GameRuns()) v.push_back(m.threads);
            std::sort(v.begin(), v.end());
            return v.empty() ? NAN : v[v.size() / 2];
        },
        "threads");
    kelp::bench::Figure(
        "window_sys_share",
        [](const kelp::bench::Results&) { return GameMedian(&Measured::sysShare); }, "of CPU");
    return kelp::bench::Main(argc, argv);
}
