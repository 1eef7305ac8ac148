/*
 * Keeps the registry of log components and turns log calls into entries for the delivery.
 * GetComponent works out a level from the rules and returns a handle whose deleter takes the
 * component out of the registry again. A log call fills a pooled entry and submits it with the
 * sinks and filter of that moment. One mutex guards the registry, the rules and the outputs.
 */
#include "base/logging/logger.h"

#include <unistd.h>

#include "base/logging/current_thread.h"
#include "base/logging/duplicate_filter.h"
#include "base/logging/log_component.h"
#include "base/logging/log_entry_pool.h"
#include "base/time/local_time.h"

namespace vopa {

const std::shared_ptr<Logger>& Logger::Instance() {
    // Never freed: components in function-local statics outlive every other static.
    static const auto* instance = new std::shared_ptr<Logger>(InitInstance());
    return *instance;
}

std::shared_ptr<Logger> Logger::InitInstance() {
    auto logger = Create();
    logger->SetFilter(std::make_shared<DuplicateFilter>());
    return logger;
}

// The constructor is private, so std::make_shared could not reach it.
std::shared_ptr<Logger> Logger::Create() { return std::shared_ptr<Logger>(new Logger()); }

// Defined here, where LogComponent is complete: the header only declares it, and the list must
// destroy its elements.
Logger::~Logger() = default;

std::shared_ptr<LogComponent> Logger::GetComponent(const std::string& name, const Tags& tags) {
    LogComponent* component = nullptr;
    {
        std::lock_guard lock(mutex_);
        int32_t level = LogLevel::Info;
        for (const auto& rule : rules_) {
            // No break: a later match overrides an earlier one.
            if (rule.Matches(name)) level = rule.level();
        }
        // List nodes do not move, so the raw pointer and the stored iterator stay valid while
        // other components come and go.
        components_.emplace_front(name, level, shared_from_this());
        component = &components_.front();
        component->registryPosition_ = components_.begin();
    }
    std::shared_ptr<LogComponent> handle(component, [](LogComponent* released) {
        // Keeps the logger alive until its mutex is released again.
        const auto logger = released->logger_;
        logger->ReleaseComponent(released);
    });
    {
        // The tags have the component's own mutex, taken after the registry's is released, so the
        // two are not held together here.
        std::lock_guard lock(component->mutex_);
        component->tags_ = tags;
    }
    return handle;
}

void Logger::ReleaseComponent(LogComponent* component) {
    std::lock_guard lock(mutex_);
    // This is what destroys the component; the handle's deleter frees nothing itself.
    components_.erase(component->registryPosition_);
}

void Logger::SetLevelRules(const std::vector<LevelRule>& rules) {
    std::lock_guard lock(mutex_);
    rules_ = rules;
    for (const auto& rule : rules_) {
        for (auto& component : components_) {
            // Rules are applied in turn, so a component can briefly show an earlier rule's level:
            // with ".*" at debug and then "rd.*" at warn, "rdsess" passes through debug.
            if (rule.Matches(component.name_)) component.level_.store(rule.level(), std::memory_order_relaxed);
        }
    }
}

void Logger::SetSinks(const LogSinks& sinks) {
    std::lock_guard lock(mutex_);
    // Builds a new pair that carries the current filter over; a pair already handed to the
    // dispatcher is not touched.
    outputs_ = std::make_shared<const LogOutputs>(LogOutputs{sinks, outputs_->filter});
}

void Logger::SetFilter(std::shared_ptr<LogFilter> filter) {
    std::lock_guard lock(mutex_);
    outputs_ = std::make_shared<const LogOutputs>(LogOutputs{outputs_->sinks, std::move(filter)});
}

void Logger::Submit(std::shared_ptr<LogEntry> entry) {
    // Holding the lock while posting ties the entry to the outputs in force and passes on this
    // logger's entries one at a time.
    std::lock_guard lock(mutex_);
    LogDispatcher::Post(std::move(entry), outputs_);
}

std::shared_ptr<LogEntry> Logger::NewEntry(const std::string& component, const Tags& tags, int32_t level) {
    auto entry = LogEntryPool::Acquire();
    // A pooled entry still holds the values of its last use, so each field but the message, which
    // comes empty, must be set here.
    entry->level = level;
    entry->tags = tags;
    entry->component = component;
    entry->threadId = CurrentThreadId();
    entry->time = TimeVal::SystemNow();
    return entry;
}

void Logger::Log(const std::string& component, const Tags& tags, int32_t level, const char* text) {
    auto entry = NewEntry(component, tags, level);
    // Appended as it stands, so braces in the text are not read as a format.
    entry->message.append(std::string_view(text));
    Submit(std::move(entry));
}

std::size_t Logger::ComponentCount() const {
    std::lock_guard lock(mutex_);
    return components_.size();
}

void Logger::FormatHeader(LogMessage& writer, const LogEntry& entry) {
    static const auto processId = static_cast<int64_t>(getpid());
    const LocalTime local = LocalTime::From(entry.time);
    auto out = fmt::appender(writer);
    out = fmt::format_to(out, "{:04}-{:02}-{:02} {:02}:{:02}:{:02}:{:03} {}:{} {} [{}", local.year, local.month,
                         local.day, local.hour, local.minute, local.second, local.millisecond, processId,
                         entry.threadId, LogLevel::Name(entry.level), entry.component);
    for (const auto& tag : entry.tags) out = fmt::format_to(out, " {}", tag.second);
    fmt::format_to(out, "] ");
}

}  // namespace vopa
