#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vopa {

// Log levels. A call at level L on a component at level C logs when L >= C.
struct LogLevel {
    static constexpr int32_t Sensitive = 10;  // produced, but never written to a file
    static constexpr int32_t Trace = 20;
    static constexpr int32_t Debug = 30;
    static constexpr int32_t Info = 40;  // level of a component no rule matches
    static constexpr int32_t Warn = 50;
    static constexpr int32_t Error = 60;
    static constexpr int32_t Off = 255;
    static constexpr int32_t Always = 256;  // passes every level up to Off

    // The name written into log lines: "INFO", "ALWAYSLOG", ..., else "UNKNOWN".
    static const char* Name(int32_t level);
    // The level a configuration rule names: "sensitive", "trace", "debug",
    // "info", "warn" or "off", compared case-sensitively.
    static std::optional<int32_t> FromRuleName(std::string_view name);
};

}  // namespace vopa
