#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace vopa::platform::testing {

// A helper program that the test talks to in lines over its standard input
// and output; its standard error stays the test's. Closing its input asks
// it to end; it is killed if it has not ended when the object goes.
class LineProcess {
public:
    explicit LineProcess(std::vector<std::string> arguments) {
        int input[2];
        int output[2];
        if (pipe(input) != 0) return;
        if (pipe(output) != 0) {
            close(input[0]);
            close(input[1]);
            return;
        }
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        for (int fd : {input[0], input[1], output[0], output[1]}) posix_spawn_file_actions_addclose(&actions, fd);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        input_ = input[1];
        output_ = output[0];
    }
    LineProcess(const LineProcess&) = delete;
    LineProcess& operator=(const LineProcess&) = delete;
    ~LineProcess() {
        CloseInput();
        if (pid_ > 0 && !WaitForExit(std::chrono::seconds(10))) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) close(output_);
    }

    bool started() const { return pid_ > 0; }

    bool WriteLine(const std::string& line) {
        const std::string text = line + "\n";
        size_t written = 0;
        while (written < text.size()) {
            const ssize_t count = write(input_, text.data() + written, text.size() - written);
            if (count <= 0) return false;
            written += static_cast<size_t>(count);
        }
        return true;
    }

    // The next line without its line break; nothing when none came within `limit`.
    std::optional<std::string> ReadLine(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (const size_t end = pending_.find('\n'); end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd readable{output_, POLLIN, 0};
            if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char buffer[4096];
            const ssize_t count = read(output_, buffer, sizeof buffer);
            if (count <= 0) return std::nullopt;
            pending_.append(buffer, static_cast<size_t>(count));
        }
    }

    // For programs that do not end with their input.
    void Terminate() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // Asks the program to end and kills it when it has not ended within
    // `limit` (for programs that may hang in their clean-up).
    void Terminate(std::chrono::milliseconds limit) {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            usleep(10000);
        }
        pid_ = -1;
    }

    void CloseInput() {
        if (input_ >= 0) close(input_);
        input_ = -1;
    }

private:
    bool WaitForExit(std::chrono::seconds limit) {
        // The program's end closes its output: wait for that, then reap it.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd readable{output_, POLLIN, 0};
            if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[4096];
            if (read(output_, buffer, sizeof buffer) <= 0) break;
        }
        waitpid(pid_, nullptr, 0);
        return true;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
};

}  // namespace vopa::platform::testing
