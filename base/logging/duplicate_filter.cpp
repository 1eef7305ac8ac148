/*
 * Lets a run of entries with equal text through up to a limit, then announces and drops the rest.
 * last_ and repeats_ describe the current run across calls; the first different text ends it, with
 * a closing notice if entries were dropped. Nothing here locks, so calls must not overlap.
 */
#include "base/logging/duplicate_filter.h"

#include <fmt/format.h>

#include "base/logging/current_thread.h"
#include "base/logging/log_level.h"

namespace vopa {

std::vector<std::shared_ptr<LogEntry>> DuplicateFilter::Filter(std::shared_ptr<LogEntry> entry) {
    if (!last_) {
        last_ = entry;
        repeats_ = 0;
        return {entry};
    }
    if (entry->Text() == last_->Text()) {
        ++repeats_;
        if (repeats_ <= kPassedRepeats) return {entry};
        if (repeats_ == kPassedRepeats + 1) return {MakeEntry("Suppressing duplicate log messages...")};
        return {};
    }
    const uint64_t repeats = repeats_;
    // Keeps the old entry alive, since text below only points into it.
    const auto previous = std::exchange(last_, entry);
    repeats_ = 0;
    // At one past the limit the first notice took the place of a repeat, and the count to report
    // would be 0.
    if (repeats <= kPassedRepeats + 1) return {entry};
    // The text is reported up to its first zero byte.
    const std::string_view text = previous->Text();
    const auto notice = MakeEntry(
        fmt::format("Suppressed {} messages: {}", repeats - kPassedRepeats - 1, text.substr(0, text.find('\0'))));
    return {notice, entry};
}

std::shared_ptr<LogEntry> DuplicateFilter::MakeEntry(std::string_view text) {
    auto entry = std::make_shared<LogEntry>();
    entry->component = "DUPE";
    entry->level = LogLevel::Warn;
    entry->threadId = CurrentThreadId();
    entry->time = TimeVal::SystemNow();
    entry->message.append(text);
    return entry;
}

}  // namespace vopa
