#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/time/time_val.h"

namespace vopa {

// Ordered (key, value) pairs that travel with every entry of a component.
using LogTags = std::vector<std::pair<std::string, std::string>>;

// A message writer with room for 500 characters before it needs the heap.
using LogMessage = fmt::basic_memory_buffer<char, 500>;

// One record per log call that passed its component's level. Not changed
// once submitted.
struct LogEntry {
    int32_t level = 0;
    LogTags tags;
    std::string component;
    uint64_t threadId = 0;
    TimeVal time;  // wall clock
    LogMessage message;

    std::string_view Text() const { return {message.data(), message.size()}; }
};

}  // namespace vopa
