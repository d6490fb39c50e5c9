/*
 * Reads a whole file in checked steps and reports the outcome in a TextFile. ReadTextFile looks at
 * the path, opens it, looks again at the open descriptor, reads in pieces up to the limit and last
 * passes the text to FirstNonUtf8 if the limits ask for it. The small helpers word the failures:
 * Reason for system errors, KindOf for special files, Bytes for the limit.
 */
#include "engine/core/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace kelp {
namespace {

std::string Reason(int err) {
    switch (err) {
        case EACCES:
            return "permission denied";
        case ELOOP:
            return "its links loop";
        case ENOTDIR:
            return "a part of the path is not a directory";
        case ENAMETOOLONG:
            return "the path is too long";
        default:
            return std::generic_category().message(err);
    }
}

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "something other than a file";
}

// Uses a larger unit only when it is exact: 2048 gives 2 KiB, 1536 stays 1536 bytes, and 1572864
// gives 1536 KiB.
std::string Bytes(std::size_t n) {
    if (n >= (std::size_t{1} << 20) && n % (std::size_t{1} << 20) == 0)
        return std::to_string(n >> 20) + " MiB";
    if (n >= 1024 && n % 1024 == 0) return std::to_string(n >> 10) + " KiB";
    return std::to_string(n) + " bytes";
}

// Closes the descriptor on every return path. A negative value, as from a failed open, is held but
// not closed; copying is barred because two owners would close the same number twice.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

TextFile ReadTextFile(const std::string& path, const TextFileLimits& limits) {
    TextFile r;
    // Drops the text read so far, so a failed result never carries part of a file.
    auto fail = [&](TextFile::Failure f, const std::string& what) {
        r.failure = f;
        r.reason = what;
        r.error = path + " " + what;
        r.text.clear();
        r.text.shrink_to_fit();
        return r;
    };
    const std::string tooLarge =
        "is larger than " + Bytes(limits.maxBytes) + ", the limit for this kind of file";
    // Look before opening: opening a FIFO waits for a writer and opening a device may act.
    struct stat st {};
    // stat follows links, so a link to a regular file is accepted and a dangling one counts as
    // Missing.
    if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT) return fail(TextFile::Failure::Missing, "does not exist");
        return fail(TextFile::Failure::Unreadable, "cannot be read: " + Reason(err));
    }
    if (!S_ISREG(st.st_mode))
        return fail(TextFile::Failure::NotAFile,
                    std::string("is ") + KindOf(st.st_mode) + ", not a regular file");
    if (static_cast<std::uintmax_t>(st.st_size) > limits.maxBytes)
        return fail(TextFile::Failure::TooLarge, tooLarge);
    // O_NONBLOCK: should the path have become a FIFO meanwhile, the open does not wait.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        const int err = errno;
        if (err == ENOENT) return fail(TextFile::Failure::Missing, "does not exist");
        return fail(TextFile::Failure::Unreadable, "cannot be opened: " + Reason(err));
    }
    // The path may have come to name something else between stat and open; this check concerns the
    // file actually opened.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(TextFile::Failure::NotAFile, "is no longer a regular file");
    // The size seen is only a hint (files of /proc say 0, a file may grow while read).
    if (st.st_size > 0) r.text.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        // One byte past the limit tells a file that grew too large from one that fits.
        const std::size_t left = limits.maxBytes - r.text.size();
        // With a limit of 100 and 90 bytes held, left is 10 and 11 are requested: getting 11 makes
        // 101 and fails below, while getting 10 leads to a one-byte request that returns 0 at the
        // end of the file. left cannot wrap, as a size past the limit has already returned.
        const ssize_t n = ::read(fd.get(), buf, left < sizeof buf ? left + 1 : sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(TextFile::Failure::Unreadable, "cannot be read: " + Reason(errno));
        }
        if (n == 0) break;
        r.text.append(buf, static_cast<std::size_t>(n));
        if (r.text.size() > limits.maxBytes) return fail(TextFile::Failure::TooLarge, tooLarge);
    }
    if (limits.utf8) {
        std::string where = FirstNonUtf8(r.text);
        if (!where.empty()) return fail(TextFile::Failure::NotUtf8, "is not UTF-8 text: " + where);
    }
    return r;
}

std::string FirstNonUtf8(const std::string& text) {
    const std::size_t n = text.size();
    std::size_t line = 1, lineStart = 0;
    for (std::size_t i = 0; i < n;) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c == '\n') {
                ++line;
                lineStart = i + 1;
            }
            ++i;
            continue;
        }
        std::size_t len = 0;
        std::uint32_t cp = 0, least = 0;
        if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1Fu, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0Fu, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07u, least = 0x10000;
        }
        // len is still 0 for a byte that cannot start a character. A sequence cut off by the end
        // of the text fails here, before the loop could read past n.
        bool good = len != 0 && i + len <= n;
        for (std::size_t k = 1; good && k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            good = (b & 0xC0) == 0x80;
            // Each following byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            cp = (cp << 6) | (b & 0x3Fu);
        }
        // least rejects overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must
        // reach.
        good = good && cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!good) {
            static const char* hex = "0123456789abcdef";
            // Reports the first byte of the bad sequence, even when a later byte broke it.
            return std::string("byte 0x") + hex[c >> 4] + hex[c & 0xF] + " at line " +
                   std::to_string(line) + ", column " + std::to_string(i - lineStart + 1);
        }
        i += len;
    }
    return {};
}

}  // namespace kelp
