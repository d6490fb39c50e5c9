#pragma once
// Runs the game executable as a player or a script would, collecting what it prints.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

/// Runs kelp-game itself (no shell between) with the content folder and `args`, its output going
/// to `outputFile`; `peakKb` is the most memory the game held (its peak resident set).
inline GameRun RunGameMeasured(const std::vector<std::string>& args, const std::string& outputFile,
                               long& peakKb) {
    std::vector<std::string> all = {KELP_GAME_BINARY, "--content", KELP_CONTENT_DIR};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    GameRun r{-1, {}};
    peakKb = -1;
    int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) return r;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out);
    if (pid < 0) return r;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return r;
    peakKb = usage.ru_maxrss;  // kilobytes on Linux
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(outputFile);
    std::stringstream text;
    text << in.rdbuf();
    r.output = text.str();
    return r;
}

}  // namespace kelp::testing
