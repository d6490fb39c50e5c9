#pragma once
// A virtual X display for tests and benchmarks that need a real window: an Xvfb server of its
// own (on a display number it picks itself, so that runs side by side never meet), stopped by
// its process id. With a framebuffer folder, the screen's pixels can be read back as the
// display shows them.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kelp::xvfb {

/// Where a program is on the PATH (empty when it is not).
inline std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string file = dirs.substr(at, end - at) + "/" + name;
        if (::access(file.c_str(), X_OK) == 0) return file;
        at = end + 1;
    }
    return {};
}

inline std::string FindXvfb() {
    return FindProgram("Xvfb");
}

/// Ends a child process by its id and waits for it.
inline void EndProcess(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}

struct Pixel {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Pixel&) const = default;
};

/// The screen as the server's framebuffer file holds it.
struct Screen {
    int w = 0, h = 0;
    std::vector<Pixel> pixels;
    Pixel at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * w + x]; }
};

class Server {
  public:
    /// Starts Xvfb with one screen of w x h pixels, 24-bit; `withFramebuffer` keeps its pixels
    /// in a file that Read() takes. error() says why when it did not start.
    Server(int w, int h, bool withFramebuffer) {
        const std::string exe = FindXvfb();
        if (exe.empty()) {
            error_ = "no Xvfb program (Debian package xvfb)";
            return;
        }
        if (withFramebuffer) {
            char dir[] = "/tmp/kelp-xvfb-XXXXXX";
            if (::mkdtemp(dir)) fbDir_ = dir;
        }
        int fds[2];
        if (::pipe(fds) != 0) {
            error_ = "no pipe";
            return;
        }
        const std::string screen = std::to_string(w) + "x" + std::to_string(h) + "x24";
        const std::string fd = std::to_string(fds[1]);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            int devnull = ::open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                ::dup2(devnull, STDOUT_FILENO);
                ::dup2(devnull, STDERR_FILENO);
            }
            std::vector<std::string> args = {exe, "-displayfd", fd,          "-screen",
                                             "0", screen,       "-nolisten", "tcp"};
            if (!fbDir_.empty()) {
                args.push_back("-fbdir");
                args.push_back(fbDir_);
            }
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(exe.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid_ < 0) {
            ::close(fds[0]);
            error_ = "cannot start Xvfb";
            return;
        }
        // The server writes its display number once it accepts clients.
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) {
            error_ = "Xvfb did not start";
            Stop();
            return;
        }
        display_ = ":" + number;
    }
    Server(const Server&) = delete;
    ~Server() {
        Stop();
        if (!fbDir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(fbDir_, ec);
        }
    }

    bool ok() const { return !display_.empty(); }
    const std::string& error() const { return error_; }
    /// ":N", for DISPLAY.
    const std::string& display() const { return display_; }
    pid_t pid() const { return pid_; }

    void Stop() {
        EndProcess(windowManager_);
        EndProcess(pid_);
    }

    /// Starts Openbox on the display (fullscreen is a window manager's business in X) and
    /// waits until it manages windows; false when it is not installed or did not start in
    /// five seconds. It ends with the server.
    bool StartWindowManager() {
        const std::string exe = FindProgram("openbox");
        if (exe.empty() || !ok()) return false;
        char dir[] = "/tmp/kelp-wm-XXXXXX";
        if (!::mkdtemp(dir)) return false;
        const std::string ready = std::string(dir) + "/ready";
        const std::string startup = "touch " + ready;
        windowManager_ = ::fork();
        if (windowManager_ == 0) {
            int devnull = ::open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                ::dup2(devnull, STDOUT_FILENO);
                ::dup2(devnull, STDERR_FILENO);
            }
            ::setenv("DISPLAY", display_.c_str(), 1);
            ::execl(exe.c_str(), exe.c_str(), "--sm-disable", "--startup", startup.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        bool started = false;
        for (int i = 0; i < 250 && windowManager_ > 0 && !started; ++i) {
            started = ::access(ready.c_str(), F_OK) == 0;
            if (!started) ::usleep(20000);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        return started;
    }

    /// The screen now (empty without a framebuffer file or when it cannot be read).
    Screen Read() const {
        Screen s;
        if (fbDir_.empty()) return s;
        std::ifstream in(fbDir_ + "/Xvfb_screen0", std::ios::binary);
        std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), {});
        // An XWD file: a header of big-endian 32-bit fields, a colour map, then the pixels.
        auto field = [&](int i) -> std::uint32_t {
            const std::size_t o = static_cast<std::size_t>(i) * 4;
            if (o + 4 > d.size()) return 0;
            return (std::uint32_t{d[o]} << 24) | (std::uint32_t{d[o + 1]} << 16) |
                   (std::uint32_t{d[o + 2]} << 8) | d[o + 3];
        };
        const std::uint32_t header = field(0), w = field(4), h = field(5), order = field(7),
                            bpp = field(11), line = field(12), redMask = field(14),
                            colours = field(19);
        const std::size_t start = header + std::size_t{colours} * 12;
        if (bpp != 32 || w == 0 || h == 0 || start + std::size_t{line} * h > d.size()) return s;
        s.w = static_cast<int>(w);
        s.h = static_cast<int>(h);
        s.pixels.resize(std::size_t{w} * h);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                const unsigned char* p = &d[start + std::size_t{y} * line + std::size_t{x} * 4];
                const std::uint32_t v =
                    order == 0 ? (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) |
                                     (std::uint32_t{p[1]} << 8) | p[0]
                               : (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                     (std::uint32_t{p[2]} << 8) | p[3];
                Pixel& px = s.pixels[std::size_t{y} * w + x];
                const bool rgb = redMask == 0x00FF0000u;  // otherwise blue is on top
                px.r = static_cast<std::uint8_t>(rgb ? v >> 16 : v);
                px.g = static_cast<std::uint8_t>(v >> 8);
                px.b = static_cast<std::uint8_t>(rgb ? v : v >> 16);
            }
        return s;
    }

  private:
    pid_t pid_ = -1;
    pid_t windowManager_ = -1;
    std::string display_, error_, fbDir_;
};

}  // namespace kelp::xvfb
