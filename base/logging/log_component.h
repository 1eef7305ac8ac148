#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/logging/logger.h"

namespace vopa {

// A named log channel with its own minimum level and tags. Children made
// from it inherit its tags, including tags added to it later.
class LogComponent {
public:
    // Only the logger constructs components (inside its registry).
    LogComponent(std::string name, int32_t level, std::shared_ptr<Logger> logger);
    LogComponent(const LogComponent&) = delete;
    LogComponent& operator=(const LogComponent&) = delete;

    const std::string& name() const { return name_; }
    int32_t level() const { return level_.load(std::memory_order_relaxed); }
    bool IsEnabled(int32_t callLevel) const { return callLevel >= level(); }
    LogTags tags() const;

    void AddTags(const LogTags& tags);
    void AddTag(const std::pair<std::string, std::string>& tag);

    // A component named exactly `fullName` with this one's tags, then `extraTags`.
    std::shared_ptr<LogComponent> CreateChild(const std::string& fullName, const LogTags& extraTags = {});
    // CreateChild with the name "<this name>.<name>".
    std::shared_ptr<LogComponent> CreateSubComponent(const std::string& name, const LogTags& extraTags = {});

    // Log when `callLevel` passes this component's level; arguments are
    // formatted only then. A literal format must match its arguments (see
    // LogFormat); a run-time one that does not logs "BAD LOG ENTRY".
    void Log(int32_t callLevel, const char* text);
    template <typename... Args>
    void Log(int32_t callLevel, LogFormat<Args...> format, const Args&... args);

    // One entry per 16 bytes: offset, hex bytes and printable characters.
    void LogHexDump(int32_t callLevel, const uint8_t* data, std::size_t length);

private:
    friend class Logger;

    const std::string name_;
    std::atomic<int32_t> level_;
    mutable std::mutex mutex_;
    LogTags tags_;
    std::vector<std::weak_ptr<LogComponent>> children_;
    const std::shared_ptr<Logger> logger_;
    std::list<LogComponent>::iterator registryPosition_;
};

template <typename... Args>
void LogComponent::Log(int32_t callLevel, LogFormat<Args...> format, const Args&... args) {
    if (!IsEnabled(callLevel)) return;
    std::lock_guard lock(mutex_);
    logger_->Log<Args...>(name_, tags_, callLevel, format, args...);
}

}  // namespace vopa
