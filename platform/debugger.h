#pragma once

#include <optional>
#include <string_view>

namespace vopa::platform {

// Whether a debugger (any tracer) is attached to this process, from
// TracerPid in /proc/self/status; false when that cannot be read.
bool IsDebuggerAttached();

// The TracerPid of a /proc/<pid>/status text; none when it has no such line.
std::optional<long> TracerPidOf(std::string_view status);

}  // namespace vopa::platform
