#pragma once
// The one way the game reads a text file it did not write itself (settings, scenes, templates,
// maps, animation, sound and sprite texts). Such a path may name anything: a directory, a FIFO
// that never delivers, /dev/zero, a file of gigabytes or a damaged one. Only regular files are
// read, up to a size limit, checked to be UTF-8; nothing throws, and a failure comes back with
// one sentence naming the path and what is wrong with it.
#include <cstddef>
#include <string>

namespace kelp {

/// What may be read: the limit in bytes, and whether the text must be UTF-8.
struct TextFileLimits {
    std::size_t maxBytes = std::size_t{16} << 20;
    bool utf8 = true;
};

struct TextFile {
    enum class Failure {
        None,
        Missing,     // nothing at the path (a caller may take that as "use the defaults")
        NotAFile,    // a directory, FIFO, device or socket
        Unreadable,  // no permission, a loop of links, an error of the disk
        TooLarge,
        NotUtf8,
    };
    Failure failure = Failure::None;
    std::string text;    // the whole file when read
    std::string reason;  // "is a directory, not a regular file", ...; empty when read
    std::string error;   // the path, a space and the reason

    bool ok() const { return failure == Failure::None; }
};

/// Reads the whole file at `path`. Never blocks on a FIFO or a device (it does not open
/// them) and never reads more than the limit plus one byte.
TextFile ReadTextFile(const std::string& path, const TextFileLimits& limits = {});

/// The place of the first byte that is not UTF-8 ("line 3, column 7" counting bytes), or ""
/// when the text is UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
std::string FirstNonUtf8(const std::string& text);

}  // namespace kelp
