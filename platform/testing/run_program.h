/*
 * Runs a child program to its end with its standard input and output tied to files in a temporary
 * folder. The input is complete before the spawn and the output is read after the wait, so neither
 * side can block on a full pipe. Standard error is left as the caller's own.
 */
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/testing/scoped_temp_dir.h"

extern char** environ;

namespace vopa::platform::testing {

struct ProgramResult {
    int exitCode = -1;
    std::string output;
};

// Runs a program found on PATH with `input` on its standard input and
// returns its exit code and standard output; none when it cannot start.
inline std::optional<ProgramResult> RunProgram(const std::vector<std::string>& args, const std::string& input = {}) {
    if (args.empty()) return std::nullopt;
    const ScopedTempDir streams;
    const std::string in = streams.WriteFile("stdin", input);
    const std::string out = streams.Child("stdout");

    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;

    int status = 0;
    // A child killed by a signal has no exit code, so it gives no result either.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return std::nullopt;
    // The output is read here, before `streams` removes its folder on return.
    return ProgramResult{WEXITSTATUS(status), ReadWholeFile(out)};
}

}  // namespace vopa::platform::testing
