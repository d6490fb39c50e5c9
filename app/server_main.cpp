// kelp-server: accounts, sessions, password resets and progress records over HTTP.
#include <cstdio>
#include <string>
#include <vector>

#include "server/server_config.h"
#include "server/server_runner.h"

extern char** environ;

int main(int argc, char** argv) {
    kelp::server::PrepareSignals();
    // Starting past argv[0] leaves only the options; this needs argc to be at least 1.
    std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<std::string> env;
    // The list ends with a null pointer, and environ itself can be null once the environment has
    // been cleared, hence both tests.
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    const kelp::server::ParsedArgs parsed = kelp::server::ParseServerArgs(args, env);
    if (parsed.help) {
        std::fputs(kelp::server::ServerUsage().c_str(), stdout);
        return 0;
    }
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "kelp-server: %s\n%s", parsed.error.c_str(),
                     kelp::server::ServerUsage().c_str());
        // Bad usage exits with 2 and writes to stderr; requested help goes to stdout with 0.
        return 2;
    }
    return kelp::server::RunServer(parsed.config);
}
