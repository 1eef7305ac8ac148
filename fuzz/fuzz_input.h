#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace vopa::fuzz {

inline std::string_view AsText(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The text before the first line end and the text after it; all of `text`
// and nothing when it has no line end. Targets that take two inputs (a name
// and a text) read them this way, so seeds stay readable.
inline std::pair<std::string_view, std::string_view> SplitFirstLine(std::string_view text) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) return {text, {}};
    return {text.substr(0, end), text.substr(end + 1)};
}

// A broken property is a finding like a crash: it stops the run with its
// reason, and libFuzzer keeps the input.
inline void Require(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

}  // namespace vopa::fuzz
