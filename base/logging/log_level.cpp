/*
 * Maps level numbers to the names in log lines, and the names in configuration rules back to
 * numbers; the two sets of names differ in case and in extent.
 */
#include "base/logging/log_level.h"

namespace vopa {

const char* LogLevel::Name(int32_t level) {
    switch (level) {
        case Sensitive: return "SENSITIVE";
        case Trace: return "TRACE";
        case Debug: return "DEBUG";
        case Info: return "INFO";
        case Warn: return "WARN";
        case Error: return "ERROR";
        case Off: return "OFF";
        case Always: return "ALWAYSLOG";
        default: return "UNKNOWN";
    }
}

// There is no rule name for Error or Always, so "error" gives nullopt, as does "INFO" in upper
// case.
std::optional<int32_t> LogLevel::FromRuleName(std::string_view name) {
    if (name == "sensitive") return Sensitive;
    if (name == "trace") return Trace;
    if (name == "debug") return Debug;
    if (name == "info") return Info;
    if (name == "warn") return Warn;
    if (name == "off") return Off;
    return std::nullopt;
}

}  // namespace vopa
