#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vopa {

// One typed item of an Apple pasteboard.
struct MacPasteboardItem {
    std::string uti;  // uniform type identifier, "public.utf8-plain-text" ...
    std::vector<std::pair<std::string, std::string>> tags;
    std::vector<uint8_t> data;

    bool operator==(const MacPasteboardItem&) const = default;
};

}  // namespace vopa
