/*
 * Installs a capturing sink in the process-wide logger for the lifetime of an object, so tests can
 * read what was logged. It replaces the sinks already set and leaves none behind, so two captures
 * should not overlap.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/logging/log_dispatcher.h"
#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"

namespace vopa::testing {

// Captures what reaches the process-wide logger's sinks while it lives.
class InstanceCapture {
public:
    InstanceCapture() { Logger::Instance()->SetSinks({sink_}); }
    InstanceCapture(const InstanceCapture&) = delete;
    InstanceCapture& operator=(const InstanceCapture&) = delete;
    ~InstanceCapture() {
        // Entries logged before this point are delivered while the sink is still installed.
        LogDispatcher::Flush();
        Logger::Instance()->SetSinks({});
    }

    // Everything delivered so far.
    std::vector<CaptureSink::Captured> entries() const {
        LogDispatcher::Flush();
        return sink_->entries();
    }
    std::vector<std::string> texts() const { return sink_->texts(); }

private:
    const std::shared_ptr<CaptureSink> sink_ = std::make_shared<CaptureSink>();
};

}  // namespace vopa::testing
