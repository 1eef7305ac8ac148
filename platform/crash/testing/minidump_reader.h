#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/crash/minidump_format.h"

namespace vopa::platform::testing {

// Reads back a minidump for tests: each stream checked against the file's
// size, the records a test looks at decoded.
struct MinidumpModule {
    uint64_t base = 0;
    uint32_t size = 0;
    std::string name;
    std::string buildIdHex;  // lower-case, from the "BpEL" CodeView record
};

struct Minidump {
    minidump::Header header{};
    std::map<uint32_t, minidump::LocationDescriptor> streams;
    minidump::SystemInfo systemInfo{};
    uint32_t threadId = 0;
    minidump::ContextAmd64 context{};
    uint64_t stackStart = 0;
    std::string stack;
    minidump::ExceptionStream exception{};
    std::vector<MinidumpModule> modules;
    std::string maps;
};

// Empty, with `error` set, when the file is not a well-formed dump.
std::optional<Minidump> ReadMinidump(const std::string& path, std::string& error);

}  // namespace vopa::platform::testing
