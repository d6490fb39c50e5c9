/*
 * Starts a program with a web address as its argument and keeps the process id until the child is
 * reaped. Each Open first collects finished children, then checks the address, then spawns.
 */
#include "platform/embedded/xdg_url_opener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace kelp {

// Does not wait: a child still running is left to finish by itself.
XdgUrlOpener::~XdgUrlOpener() {
    ReapFinished();
}

void XdgUrlOpener::ReapFinished() {
    // xdg-open hands the address to the browser and exits; reaping it keeps no zombie.
    std::vector<pid_t> running;
    for (pid_t pid : children_) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        // Zero means still running. A reaped child, or an error, drops the id from the list.
        if (r == 0) running.push_back(pid);
    }
    children_ = std::move(running);
}

bool XdgUrlOpener::Open(const std::string& address, std::string& error) {
    ReapFinished();
    error = CheckWebAddress(address);
    if (!error.empty()) return false;
    // No shell: the address reaches the program as one argument, whatever it holds.
    std::string program = program_;
    // argv needs writable char pointers, hence the copies.
    std::string argument = address;
    char* argv[] = {program.data(), argument.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int rc = program_.find('/') == std::string::npos
                 ? ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ)
                 : ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (rc != 0) {
        error = "cannot start " + program_ + ": " + std::strerror(rc);
        return false;
    }
    children_.push_back(pid);
    return true;
}

}  // namespace kelp
