#pragma once

#include <string>
#include <vector>

namespace vopa::platform {

// Starts `program` with `arguments` as its argument vector (no shell, no
// command-line text in between) and does not wait for it. The child inherits
// the environment, working directory and standard streams, nothing else.
// Returns 0 or the errno value of the failure.
int StartProcess(const std::string& program, const std::vector<std::string>& arguments);

struct ProcessExit {
    int startError = 0;  // errno value when the program could not be started
    int exitCode = -1;   // -1 when it did not exit by itself
};

// Like StartProcess, but looks a program name without "/" up on PATH and
// waits until the program has ended.
ProcessExit RunProcess(const std::string& program, const std::vector<std::string>& arguments);

// The full path of the running executable; empty when it cannot be read.
std::string ExecutablePath();

// Whether the process belongs to a user's login session; false for daemons
// and services started outside one, or when it cannot be told.
bool IsInLoginSession();

}  // namespace vopa::platform
