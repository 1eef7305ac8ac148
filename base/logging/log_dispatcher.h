#pragma once

#include <memory>

#include "base/logging/log_entry.h"
#include "base/logging/log_sink.h"

namespace vopa {

// Where an entry goes: the filter, then every sink. Shared, unchanged, by
// the entries submitted while it was current.
struct LogOutputs {
    LogSinks sinks;
    std::shared_ptr<LogFilter> filter;
};

// Delivers submitted entries to the filter and then to every sink, in
// submission order, on one thread of the logger's own
// ("com.quorix.logger.async"), made at the first Post and never stopped.
class LogDispatcher {
public:
    // Queues one delivery; never waits for output.
    static void Post(std::shared_ptr<LogEntry> entry, std::shared_ptr<const LogOutputs> outputs);
    // Returns once every entry posted before the call has reached its sinks.
    // On the delivery thread itself (a sink that flushes) it returns at once.
    // Also runs at process exit, so queued entries are not lost.
    static void Flush();
};

}  // namespace vopa
