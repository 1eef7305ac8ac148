#include "base/logging/log_entry_pool.h"

#include <cstddef>
#include <mutex>
#include <vector>

namespace vopa {
namespace {

// Enough for the bursts that reach the delivery thread at once; entries
// beyond it are freed.
constexpr std::size_t kKeptEntries = 1024;
// Entries that grew beyond these are freed rather than kept with their room.
constexpr std::size_t kKeptTags = 8;

class FreeEntries {
public:
    static FreeEntries& Instance() {
        static auto* entries = new FreeEntries;
        return *entries;
    }

    LogEntry* Take() {
        std::lock_guard lock(mutex_);
        if (free_.empty()) return nullptr;
        LogEntry* entry = free_.back();
        free_.pop_back();
        return entry;
    }

    void Give(LogEntry* entry) {
        static const std::size_t inlineMessage = LogMessage{}.capacity();
        const bool keep = entry->message.capacity() <= inlineMessage && entry->tags.capacity() <= kKeptTags;
        if (keep) {
            entry->message.clear();
            std::lock_guard lock(mutex_);
            if (free_.size() < kKeptEntries) {
                free_.push_back(entry);
                return;
            }
        }
        delete entry;
    }

private:
    FreeEntries() { free_.reserve(kKeptEntries); }

    std::mutex mutex_;
    std::vector<LogEntry*> free_;
};

void Release(LogEntry* entry) { FreeEntries::Instance().Give(entry); }

}  // namespace

std::shared_ptr<LogEntry> LogEntryPool::Acquire() {
    LogEntry* entry = FreeEntries::Instance().Take();
    if (entry == nullptr) entry = new LogEntry;
    return std::shared_ptr<LogEntry>(entry, &Release);
}

}  // namespace vopa
