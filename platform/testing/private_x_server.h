#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace vopa::platform::testing {

// An X server of the test's own (Xvfb on the first free display), for tests
// that change the keyboard map, grab the keyboard or send input, which
// would disturb other tests on a shared display. Stopped with the object.
class PrivateXServer {
public:
    explicit PrivateXServer(const std::string& screen = "640x480x24")
        : PrivateXServer(std::vector<std::string>{"Xvfb", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}) {}
    // Another server, `command` (the program and its arguments) with
    // "-displayfd" added, such as Xvnc for screens side by side.
    explicit PrivateXServer(std::vector<std::string> command) {
        int out[2];
        if (pipe(out) != 0) return;
        std::vector<std::string> args = std::move(command);
        args.insert(args.begin() + 1, {"-displayfd", std::to_string(out[1])});
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const bool spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (!spawned) pid_ = -1;
        // The server writes its display number once it accepts clients.
        std::string number;
        if (spawned) ReadLine(out[0], number);
        close(out[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    ~PrivateXServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }

    // A server of the process's own, made its DISPLAY, for the mains of test
    // programs that show windows. It lives until the process ends, after the
    // statics that may still close their connections to it at exit. False
    // (and a line on standard error) when it did not start.
    static bool StartForProcess(const std::string& screen) {
        static const PrivateXServer server(screen);
        if (!server.ok()) {
            std::cerr << "Xvfb did not start\n";
            return false;
        }
        setenv("DISPLAY", server.display().c_str(), 1);
        return true;
    }

    bool ok() const { return !display_.empty(); }
    // As DISPLAY takes it, such as ":3".
    const std::string& display() const { return display_; }

private:
    static void ReadLine(int fd, std::string& line) {
        for (;;) {
            pollfd readable{fd, POLLIN, 0};
            if (poll(&readable, 1, 10'000) <= 0) return;
            char c = 0;
            if (read(fd, &c, 1) != 1 || c == '\n') return;
            line.push_back(c);
        }
    }

    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace vopa::platform::testing
