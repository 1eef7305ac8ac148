#pragma once

#include <memory>
#include <span>
#include <vector>

#include "base/logging/log_entry.h"

namespace vopa {

// Consumes delivered entries, on the logger's delivery thread.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Log(const LogEntry& entry) = 0;
    // Entries delivered together, in order, as Log would take them one by
    // one; a sink that writes can write them at once.
    virtual void LogAll(std::span<const LogEntry* const> entries) {
        for (const LogEntry* entry : entries) Log(*entry);
    }
};

// Sees every entry before the sinks do. The returned list replaces the
// entry: empty drops it, {entry} passes it, notices may come with it.
class LogFilter {
public:
    virtual ~LogFilter() = default;
    virtual std::vector<std::shared_ptr<LogEntry>> Filter(std::shared_ptr<LogEntry> entry) = 0;
};

using LogSinks = std::vector<std::shared_ptr<LogSink>>;

}  // namespace vopa
