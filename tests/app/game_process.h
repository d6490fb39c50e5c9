#pragma once
// Runs the game executable as a player or a script would, collecting what it prints.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace kelp::testing {

struct GameRun {
    int exitCode;
    std::string output;  // stdout and stderr
};

/// Runs kelp-game with the content folder and `args`; `env` is put in front ("VAR=x ").
inline GameRun RunGame(const std::string& args, const std::string& env = "") {
    std::string cmd =
        env + std::string(KELP_GAME_BINARY) + " --content " KELP_CONTENT_DIR " " + args + " 2>&1";
    GameRun r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace kelp::testing
