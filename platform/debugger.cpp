/*
 * Finds out whether the process is traced by scanning the kernel's status text line by line for
 * one key and parsing the number behind it.
 */
#include "platform/debugger.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace vopa::platform {

std::optional<long> TracerPidOf(std::string_view status) {
    constexpr std::string_view kKey = "TracerPid:";
    std::size_t start = 0;
    while (start < status.size()) {
        std::size_t end = status.find('\n', start);
        if (end == std::string_view::npos) end = status.size();
        std::string_view line = status.substr(start, end - start);
        // Without a final newline this lands one past the size, which still ends the loop.
        start = end + 1;
        if (!line.starts_with(kKey)) continue;
        line.remove_prefix(kKey.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        long pid = 0;
        const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), pid);
        // A key with no number after it, as in "TracerPid:\tx", ends the search with no value.
        if (error != std::errc() || rest == line.data()) return std::nullopt;
        return pid;
    }
    return std::nullopt;
}

bool IsDebuggerAttached() {
    std::ifstream file("/proc/self/status");
    if (!file) return false;
    std::ostringstream text;
    text << file.rdbuf();
    const auto tracer = TracerPidOf(text.str());
    // The kernel writes 0 when nothing traces the process.
    return tracer && *tracer != 0;
}

}  // namespace vopa::platform
