/*
 * Talks to a server in raw bytes over a loopback socket, and watches a folder for mail. SendRaw
 * writes the request, then gathers the reply until the peer closes or falls silent, and its result
 * tells these two apart. WaitForMail repeats the MailFiles listing every 10 ms and at the deadline
 * returns what it has, so callers must check the count.
 */
#include "tests/server/server_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>

namespace kelp::testing {

RawExchange SendRaw(int port, const std::string& request, int waitMs) {
    RawExchange out;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        ADD_FAILURE() << "cannot connect to port " << port;
        return out;
    }
    std::size_t sent = 0;
    while (sent < request.size()) {
        // send may take only part of the data, hence the loop. Without MSG_NOSIGNAL, writing to a
        // connection the server has closed would raise SIGPIPE and end the test process.
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += std::size_t(n);
    }
    char buf[8192];
    while (true) {
        pollfd p{fd, POLLIN, 0};
        // The wait starts afresh for each read, so a slow but steady reply can take longer than
        // waitMs in total.
        if (::poll(&p, 1, waitMs) <= 0) break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            out.closed = true;
            break;
        }
        out.received.append(buf, std::size_t(n));
    }
    ::close(fd);
    return out;
}

std::vector<std::string> MailFiles(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code overload a missing folder gives an empty list instead of an exception.
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (e.path().extension() == ".eml") out.push_back(e.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> WaitForMail(const std::string& dir, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<std::string> files = MailFiles(dir);
    while (files.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        files = MailFiles(dir);
    }
    return files;
}

}  // namespace kelp::testing
