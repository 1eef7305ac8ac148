#pragma once

#include <string>
#include <vector>

namespace vopa {

// Starts `program` with `arguments`, each passed to it as one argument
// exactly as given (no shell, no command-line text), and does not wait for
// it. False, with a TRACE line on "ps", when it cannot be started.
bool CreateProcessWithArgs(const std::string& program, const std::vector<std::string>& arguments);

// The full path of the running executable; empty when it cannot be read.
std::string GetModulePath();

// Whether the process runs as a service rather than in a user's login
// session (power events are only followed in a session).
bool IsServiceProcess();

}  // namespace vopa
