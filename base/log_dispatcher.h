#pragma once

#include <memory>

#include "base/log_entry.h"
#include "base/log_sink.h"

namespace vopa {

// Hands submitted entries to the filter and then to every sink, in
// submission order.
class LogDispatcher {
public:
    static void Post(std::shared_ptr<LogEntry> entry, const LogSinks& sinks, std::shared_ptr<LogFilter> filter);
    // Returns once every entry posted before the call has reached its sinks.
    static void Flush();

private:
    static void Deliver(const std::shared_ptr<LogEntry>& entry, const LogSinks& sinks,
                        const std::shared_ptr<LogFilter>& filter);
};

}  // namespace vopa
