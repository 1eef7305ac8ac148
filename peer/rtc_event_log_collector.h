#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace vopa {

// Writes the library's RTC event log into one file. Without a file it
// takes and drops everything, and still answers that it is active.
class RtcEventLogCollector {
public:
    RtcEventLogCollector() = default;
    RtcEventLogCollector(const RtcEventLogCollector&) = delete;
    RtcEventLogCollector& operator=(const RtcEventLogCollector&) = delete;
    ~RtcEventLogCollector();

    // Writes `path` from its start, never through a symbolic link; false
    // when it cannot be opened.
    bool Open(const std::string& path);

    void Write(const void* data, size_t length);
    bool IsActive() const { return true; }
    void Flush();

private:
    std::FILE* file_ = nullptr;
};

}  // namespace vopa
