#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace vopa::platform::testing {

// A message bus of the test's own: dbus-daemon with the session policy,
// listening on a unix socket at the given path, stopped with the object.
class PrivateBus {
public:
    explicit PrivateBus(const std::string& socketPath) {
        int out[2];
        if (pipe(out) != 0) return;
        const std::string listen = "--address=unix:path=" + socketPath;
        std::vector<std::string> args = {"dbus-daemon", "--session", "--nofork", "--nopidfile", listen,
                                         "--print-address=1"};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const bool spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (!spawned) pid_ = -1;
        // The daemon prints its address once it listens.
        if (spawned && ReadLine(out[0])) address_ = "unix:path=" + socketPath;
        close(out[0]);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus() { Stop(); }

    bool ok() const { return !address_.empty(); }
    // The bus address, as DBUS_SYSTEM_BUS_ADDRESS takes it.
    const std::string& address() const { return address_; }

    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    static bool ReadLine(int fd) {
        for (;;) {
            pollfd readable{fd, POLLIN, 0};
            if (poll(&readable, 1, 10'000) <= 0) return false;
            char c = 0;
            if (read(fd, &c, 1) != 1) return false;
            if (c == '\n') return true;
        }
    }

    pid_t pid_ = -1;
    std::string address_;
};

}  // namespace vopa::platform::testing
