#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/logging/level_rule.h"
#include "base/logging/log_dispatcher.h"
#include "base/logging/log_entry.h"
#include "base/logging/log_format.h"
#include "base/logging/log_level.h"
#include "base/logging/log_sink.h"

namespace vopa {

class LogComponent;

// The process-wide logger: hands out named log components, keeps the level
// rules that decide their levels, and passes entries with the current sinks
// and filter to the delivery.
class Logger : public std::enable_shared_from_this<Logger> {
public:
    using Tags = LogTags;
    using LevelRule = vopa::LevelRule;
    using LogEntry = vopa::LogEntry;
    using LogSink = vopa::LogSink;
    using LogFilter = vopa::LogFilter;
    using LogComponent = vopa::LogComponent;

    // The process-wide logger; made on first use and never destroyed.
    static const std::shared_ptr<Logger>& Instance();
    // A separate logger with no rules, sinks or filter.
    static std::shared_ptr<Logger> Create();

    ~Logger();

    // A new component whose level comes from the rules (last match wins;
    // INFO when none matches). Two calls with one name make two components.
    std::shared_ptr<LogComponent> GetComponent(const std::string& name, const Tags& tags = {});

    // Replaces the rules and applies them to the live components; a component
    // no rule matches keeps its level.
    void SetLevelRules(const std::vector<LevelRule>& rules);
    void SetSinks(const LogSinks& sinks);
    void SetFilter(std::shared_ptr<LogFilter> filter);

    void Submit(std::shared_ptr<LogEntry> entry);

    // Build and submit one entry. Neither checks the level: callers do.
    template <typename... Args>
    void Log(const std::string& component, const Tags& tags, int32_t level, LogFormat<Args...> format,
             const Args&... args);
    void Log(const std::string& component, const Tags& tags, int32_t level, const char* text);

    std::size_t ComponentCount() const;

    // Writes the start of a text line for `entry`:
    // "YYYY-MM-DD hh:mm:ss:mmm <pid>:<thread> <LEVEL> [<component> <tag values>] "
    // with the entry's time in local time.
    static void FormatHeader(LogMessage& writer, const LogEntry& entry);

private:
    Logger() = default;

    // Makes the process-wide logger, with a duplicate filter.
    static std::shared_ptr<Logger> InitInstance();

    static std::shared_ptr<LogEntry> NewEntry(const std::string& component, const Tags& tags, int32_t level);
    void ReleaseComponent(LogComponent* component);

    mutable std::mutex mutex_;
    std::list<LogComponent> components_;
    std::vector<LevelRule> rules_;
    // Replaced, never changed, when the sinks or the filter are set.
    std::shared_ptr<const LogOutputs> outputs_ = std::make_shared<const LogOutputs>();
};

template <typename... Args>
void Logger::Log(const std::string& component, const Tags& tags, int32_t level, LogFormat<Args...> format,
                 const Args&... args) {
    auto entry = NewEntry(component, tags, level);
    FormatLogMessage<Args...>(entry->message, format, args...);
    Submit(std::move(entry));
}

}  // namespace vopa
