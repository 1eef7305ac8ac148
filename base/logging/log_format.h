#pragma once

#include <exception>
#include <ostream>
#include <sstream>
#include <type_traits>

#include <fmt/format.h>

#include "base/logging/log_entry.h"

namespace vopa {
namespace log_format_detail {

// An argument that fmt cannot format by itself, written through its
// output-stream operator into a stream that raises an error on failure.
template <typename T>
struct Streamed {
    const T& value;
};

template <typename T>
using Adapted = std::conditional_t<fmt::is_formattable<T>::value, T, Streamed<T>>;

template <typename T>
decltype(auto) Adapt(const T& value) {
    if constexpr (fmt::is_formattable<T>::value) {
        return (value);
    } else {
        return Streamed<T>{value};
    }
}

}  // namespace log_format_detail

// The format of a log call with `Args`: a literal is checked against the
// arguments at compile time; fmt::runtime(text) defers the check to the call.
template <typename... Args>
using LogFormat = fmt::format_string<log_format_detail::Adapted<Args>...>;

// Writes `format` with `args` into `message`. A formatting error never
// escapes: what was written so far stays, followed by "BAD LOG ENTRY: " and
// the error's text.
template <typename... Args>
void FormatLogMessage(LogMessage& message, LogFormat<Args...> format, const Args&... args) {
    try {
        fmt::vformat_to(fmt::appender(message), fmt::string_view(format),
                        fmt::make_format_args(log_format_detail::Adapt(args)...));
    } catch (const std::exception& error) {
        fmt::format_to(fmt::appender(message), "BAD LOG ENTRY: {}", error.what());
    }
}

}  // namespace vopa

template <typename T>
struct fmt::formatter<vopa::log_format_detail::Streamed<T>> : fmt::formatter<fmt::string_view> {
    auto format(const vopa::log_format_detail::Streamed<T>& arg, fmt::format_context& context) const {
        std::ostringstream stream;
        stream.exceptions(std::ios::failbit | std::ios::badbit);
        stream << arg.value;
        const std::string text = stream.str();
        return fmt::formatter<fmt::string_view>::format(fmt::string_view(text), context);
    }
};
