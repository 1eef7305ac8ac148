#pragma once

#include <string>
#include <vector>

namespace vopa::platform {

// Starts `program` with `arguments` as its argument vector (no shell, no
// command-line text in between) and does not wait for it. The child inherits
// the environment, working directory and standard streams, nothing else.
// Returns 0 or the errno value of the failure.
int StartProcess(const std::string& program, const std::vector<std::string>& arguments);

// The full path of the running executable; empty when it cannot be read.
std::string ExecutablePath();

// Whether the process belongs to a user's login session; false for daemons
// and services started outside one, or when it cannot be told.
bool IsInLoginSession();

}  // namespace vopa::platform
