/*
 * Returns the secret stored in the data directory, creating it only when the file does not exist.
 * A new secret is written to a temporary file, flushed, and linked to its final name, so
 * concurrent first starts agree on one value. Every failure gives an empty string and a reason.
 */
#include "platform/backend/installation_secret.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kelp {
namespace {

constexpr std::size_t kSecretBytes = 32;
constexpr const char* kFileName = "installation-secret";

// Accepts exactly 64 lower-case hex digits, the form sodium_bin2hex writes for 32 bytes.
bool IsSecretText(const std::string& s) {
    if (s.size() != kSecretBytes * 2) return false;
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string ReadAll(int fd) {
    std::string out;
    char buf[256];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, std::size_t(n));
        // Bounds the read for an oversized file; what was read is then too long to pass
        // IsSecretText.
        if (out.size() > 1024) break;
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

}  // namespace

std::string InstallationSecret(const std::string& dir, std::string& error) {
    if (dir.empty()) {
        error = "no data directory to keep the installation secret in";
        return "";
    }
    const std::string path = (std::filesystem::path(dir) / kFileName).string();
    if (int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        std::string text = ReadAll(fd);
        ::close(fd);
        if (IsSecretText(text)) return text;
        // A damaged secret is never replaced: that would make this installation another
        // player and lose its saves without a word.
        error = "the installation secret in " + path + " is damaged";
        // Only ENOENT leads on to making a secret. Any other error, such as denied permission, may
        // hide an existing one.
        return "";
    } else if (errno != ENOENT) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return "";
    }
    if (sodium_init() < 0) {
        error = "libsodium could not start";
        return "";
    }
    unsigned char bytes[kSecretBytes];
    randombytes_buf(bytes, sizeof bytes);
    char hex[kSecretBytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    sodium_memzero(bytes, sizeof bytes);
    const std::string secret(hex, kSecretBytes * 2);
    sodium_memzero(hex, sizeof hex);
    // Written whole to a file of its own, then linked in place: another process starting at
    // the same time either finds no file or the whole one, and the first link wins.
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    // O_EXCL refuses a leftover file of this name, and the mode applies from creation on.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot write " + temp + ": " + std::strerror(errno);
        return "";
    }
    const std::string line = secret + "\n";
    // A short write counts as failure. fsync comes before the link, so the final name is not given
    // to unflushed data.
    const bool written =
        ::write(fd, line.data(), line.size()) == ssize_t(line.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        ::unlink(temp.c_str());
        error = "cannot write " + temp;
        return "";
    }
    // link fails if the name exists, whereas rename would replace another process's secret.
    const int linked = ::link(temp.c_str(), path.c_str());
    // Saved at once, since unlink may change errno.
    const int linkErrno = errno;
    ::unlink(temp.c_str());
    if (linked != 0) {
        // Another process won; the second call reads its secret.
        if (linkErrno == EEXIST) return InstallationSecret(dir, error);
        error = "cannot write " + path + ": " + std::strerror(linkErrno);
        return "";
    }
    return secret;
}

}  // namespace kelp
