// Helper for the crash test: writes k0, k1, ... into the store at argv[1] until killed, and
// acknowledges each index on stdout only once SetInt has returned.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/store/sqlite_store.h"

namespace {

// Unbuffered, so that nothing acknowledged can be lost in a stdio buffer at SIGKILL.
bool WriteAll(const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s STORE_PATH ROUND\n", argv[0]);
        return 2;
    }
    const int round = std::atoi(argv[2]);
    kelp::SqliteStoreOpenResult r = kelp::OpenSqliteStore(argv[1]);
    if (!r.store) {
        std::fprintf(stderr, "store_crash_writer: %s\n", r.error.c_str());
        return 3;
    }
    if (!r.movedAsideTo.empty()) {
        // The previous kill damaged the file: say so instead of acknowledging anything.
        std::fprintf(stderr, "store_crash_writer: damaged store moved to %s\n",
                     r.movedAsideTo.c_str());
        return 4;
    }
    for (int i = 0;; ++i) {
        r.store->SetInt("k" + std::to_string(i), round * 1000000 + i);
        if (!WriteAll(std::to_string(i) + "\n")) return 0;
    }
}
