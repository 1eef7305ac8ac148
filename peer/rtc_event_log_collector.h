#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "peer/xrtc/event_log_output_base.h"

namespace vopa {

// Writes the library's RTC event log into one file. Without a file it
// takes and drops everything, and still answers that it is active.
class RtcEventLogCollector : public xrtc::EventLogOutputBase {
public:
    RtcEventLogCollector() = default;
    ~RtcEventLogCollector() override;

    // Writes `path` from its start, never through a symbolic link; false
    // when it cannot be opened. Before the log is started.
    bool Open(const std::string& path);

    void Write(const void* data, size_t length) override;
    bool IsActive() const override { return true; }
    void Flush() override;

private:
    std::FILE* file_ = nullptr;
};

}  // namespace vopa
