#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/logging/log_dispatcher.h"
#include "base/logging/log_sink.h"

namespace vopa::testing {

// Records the entries it is given. Reading first waits for the delivery of
// everything logged before, so tests see what they logged.
class CaptureSink : public LogSink {
public:
    void Log(const LogEntry& entry) override {
        std::lock_guard lock(mutex_);
        entries_.push_back({entry.level, entry.component, entry.tags, std::string(entry.Text()), entry.threadId});
    }

    struct Captured {
        int32_t level;
        std::string component;
        LogTags tags;
        std::string text;
        uint64_t threadId;
    };

    std::vector<Captured> entries() const {
        LogDispatcher::Flush();
        std::lock_guard lock(mutex_);
        return entries_;
    }
    // Whether some entry has exactly this text.
    bool HasText(const std::string& text) const {
        for (const auto& entry : entries()) {
            if (entry.text == text) return true;
        }
        return false;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& entry : entries()) out.push_back(entry.text);
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Captured> entries_;
};

}  // namespace vopa::testing
