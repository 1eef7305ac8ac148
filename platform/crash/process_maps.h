#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vopa::platform {

struct MappedRegion {
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t offset = 0;
    bool readable = false;
    std::string_view path;  // inside the maps text; empty for anonymous memory
};

// The process's memory map, read from /proc/self/maps into storage made
// beforehand, so that it can be read inside a signal handler: Read makes no
// allocation and takes no lock.
class ProcessMaps {
public:
    // Storage for `textCapacity` bytes of maps text and `regionCapacity`
    // regions, mapped now; a longer map is cut at the last whole line.
    ProcessMaps(size_t textCapacity, size_t regionCapacity);
    ~ProcessMaps();
    ProcessMaps(const ProcessMaps&) = delete;
    ProcessMaps& operator=(const ProcessMaps&) = delete;

    // Async-signal-safe. False when the file cannot be read.
    bool Read();

    std::string_view Text() const { return {text_, textLength_}; }
    const MappedRegion* begin() const { return regions_; }
    const MappedRegion* end() const { return regions_ + regionCount_; }
    size_t size() const { return regionCount_; }

    // The region holding `address`, or null.
    const MappedRegion* Find(uint64_t address) const;
    // Whether [address, address + length) lies in readable regions.
    bool IsReadable(uint64_t address, uint64_t length) const;

private:
    void Parse();

    char* text_ = nullptr;
    size_t textCapacity_ = 0;
    size_t textLength_ = 0;
    MappedRegion* regions_ = nullptr;
    size_t regionCapacity_ = 0;
    size_t regionCount_ = 0;
};

}  // namespace vopa::platform
