/*
 * Runs a real SMTP server as a child process and reads back the mail it stores. The constructor
 * picks a free port, spawns the child and returns once the port accepts connections, or records a
 * test failure. A test then passes relay() to the server under test and collects the mail with
 * WaitForMessages, which polls the Maildir. The destructor ends the child, so the TempDir given to
 * the constructor should outlive the sink.
 */
#pragma once
// An SMTP sink for tests: aiosmtpd's Mailbox handler under Debian's own interpreter
// (/usr/bin/python3: the first python3 on PATH may lack Debian's modules), on a free loopback
// port, storing each message in a Maildir. Stopped by its pid when the object goes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/server_process.h"

namespace kelp::testing {

/// A port that was free a moment ago on 127.0.0.1.
inline int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Port 0 lets the kernel choose a free port, which getsockname then reads back.
    addr.sin_port = 0;
    ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    socklen_t len = sizeof addr;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    // The socket is already closed, so nothing reserves the port; -1 means that bind or
    // getsockname failed.
    return port;
}

// A readiness probe: it connects and hangs up without speaking any SMTP.
inline bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

class SmtpSink {
  public:
    explicit SmtpSink(const TempDir& dir) : maildir_(dir / "maildir") {
        port_ = FreeLoopbackPort();
        // With -n aiosmtpd doesn't try to switch to another user, which would need root. The
        // argument after the handler class is the Maildir path.
        pid_ = ServerProcess::Spawn(
            {"/usr/bin/python3", "-m", "aiosmtpd", "-n", "-l", "127.0.0.1:" + std::to_string(port_),
             "-c", "aiosmtpd.handlers.Mailbox", maildir_},
            {}, dir / "smtp.log", true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pid_ > 0 && !Accepts(port_) && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // This call also reaps a child that exited early. Its pid may then be reused, so it is
            // cleared to keep the destructor from signalling an unrelated process.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The loop also ends at the deadline, so the port is probed once more to tell success from
        // a timeout.
        if (pid_ <= 0 || !Accepts(port_))
            ADD_FAILURE() << "aiosmtpd did not start: " << ReadFile(dir / "smtp.log");
    }
    ~SmtpSink() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        // WNOHANG keeps the wait bounded: a child that ignores SIGTERM for 10 s is killed and then
        // reaped.
        while (::waitpid(pid_, &status, WNOHANG) != pid_) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    int port() const { return port_; }
    std::string relay() const { return "127.0.0.1:" + std::to_string(port_); }

    /// Waits up to 10 s for `count` messages; their texts, oldest first by file name.
    std::vector<std::string> WaitForMessages(std::size_t count) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::vector<std::string> out;
        while (true) {
            out.clear();
            std::vector<std::string> files;
            std::error_code ec;
            // A Maildir message is moved into new only once it is fully written, so no
            // half-written mail is read. A folder that doesn't exist yet counts as empty.
            for (const auto& e : fs::directory_iterator(maildir_ + "/new", ec))
                files.push_back(e.path().string());
            std::sort(files.begin(), files.end());
            for (const std::string& f : files) out.push_back(ReadFile(f));
            // On a timeout this returns fewer messages than asked for, so callers check the size.
            if (out.size() >= count || std::chrono::steady_clock::now() > deadline) return out;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

  private:
    std::string maildir_;
    int port_ = -1;
    // Positive only while there is a child to stop and reap.
    pid_t pid_ = -1;
};

}  // namespace kelp::testing
