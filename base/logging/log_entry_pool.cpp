#include "base/logging/log_entry_pool.h"

#include <cstddef>
#include <mutex>
#include <vector>

namespace vopa {
namespace {

// Entries move between a thread and the shared list this many at a time, so
// that the logging threads and the delivery thread, which frees them, seldom
// take the lock.
constexpr std::size_t kBatch = 16;
// Enough for the bursts that reach the delivery thread at once; entries
// beyond it are freed.
constexpr std::size_t kKeptEntries = 1024;
// Entries that grew beyond these are freed rather than kept with their room.
constexpr std::size_t kKeptTags = 8;

using Entries = std::vector<LogEntry*>;

void DeleteAll(Entries& entries) {
    for (LogEntry* entry : entries) delete entry;
    entries.clear();
}

class SharedEntries {
public:
    // Never destroyed: entries may be released until the very end of the process.
    static SharedEntries& Instance() {
        static auto* entries = new SharedEntries;
        return *entries;
    }

    // Moves up to a batch into `into`.
    void Take(Entries& into) {
        std::lock_guard lock(mutex_);
        while (!free_.empty() && into.size() < kBatch) {
            into.push_back(free_.back());
            free_.pop_back();
        }
    }

    // Keeps what fits from `from` and frees the rest.
    void Give(Entries& from) {
        {
            std::lock_guard lock(mutex_);
            while (!from.empty() && free_.size() < kKeptEntries) {
                free_.push_back(from.back());
                from.pop_back();
            }
        }
        DeleteAll(from);
    }

private:
    std::mutex mutex_;
    Entries free_;
};

// Set once the thread's own lists are gone, so that entries released while
// the thread ends go straight back to the heap.
thread_local bool localGone = false;

struct LocalEntries {
    ~LocalEntries() {
        localGone = true;
        DeleteAll(taken);
        DeleteAll(released);
    }
    Entries taken;     // for this thread's next log calls
    Entries released;  // on their way back to the shared list
};

thread_local LocalEntries local;

bool WorthKeeping(const LogEntry& entry) {
    static const std::size_t inlineMessage = LogMessage{}.capacity();
    return entry.message.capacity() <= inlineMessage && entry.tags.capacity() <= kKeptTags;
}

void Release(LogEntry* entry) {
    if (localGone || !WorthKeeping(*entry)) {
        delete entry;
        return;
    }
    entry->message.clear();
    local.released.push_back(entry);
    if (local.released.size() >= kBatch) SharedEntries::Instance().Give(local.released);
}

LogEntry* Take() {
    if (localGone) return new LogEntry;
    if (local.taken.empty()) SharedEntries::Instance().Take(local.taken);
    if (local.taken.empty()) return new LogEntry;
    LogEntry* entry = local.taken.back();
    local.taken.pop_back();
    return entry;
}

}  // namespace

std::shared_ptr<LogEntry> LogEntryPool::Acquire() { return std::shared_ptr<LogEntry>(Take(), &Release); }

}  // namespace vopa
