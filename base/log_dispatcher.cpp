#include "base/log_dispatcher.h"

namespace vopa {

// Entries are delivered on the submitting thread, inside Submit.
void LogDispatcher::Post(std::shared_ptr<LogEntry> entry, const LogSinks& sinks, std::shared_ptr<LogFilter> filter) {
    Deliver(entry, sinks, filter);
}

void LogDispatcher::Flush() {}

void LogDispatcher::Deliver(const std::shared_ptr<LogEntry>& entry, const LogSinks& sinks,
                            const std::shared_ptr<LogFilter>& filter) {
    const auto entries = filter ? filter->Filter(entry) : std::vector<std::shared_ptr<LogEntry>>{entry};
    for (const auto& delivered : entries) {
        for (const auto& sink : sinks) sink->Log(*delivered);
    }
}

}  // namespace vopa
