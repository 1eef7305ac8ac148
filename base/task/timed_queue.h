#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/task/timed_heap.h"
#include "base/time/time_val.h"

namespace vopa {

// Items ordered by due time and, for equal due times, by the order they were
// pushed in, like TimedHeap; items that are due when pushed wait in a plain
// list instead, so a burst of them costs no heap work. Not thread-safe: its
// owner guards it with its own lock.
template <typename Item>
class TimedQueue {
public:
    // For an item that is due at once, `due` being no later than now. A due
    // time before the previous such item's counts as that one's: the item
    // was pushed after it.
    void PushDue(Item item, TimeVal due) {
        if (!dueKeys_.empty() && due < dueKeys_.back().due) due = dueKeys_.back().due;
        dueItems_.push_back(std::move(item));
        dueKeys_.push_back({due, later_.TakeSequence()});
    }

    // For an item that is due at once and comes right behind PushDue items
    // while no item waits for later: it shares the last one's due time, so
    // the caller reads no clock. Only when HasDueItems() and LaterEmpty().
    void PushDueAfterLast(Item item) {
        dueItems_.push_back(std::move(item));
        dueKeys_.push_back({dueKeys_.back().due, later_.TakeSequence()});
    }

    void Push(Item item, const TimeVal& due) { later_.Push(std::move(item), due); }

    bool Empty() const { return dueItems_.empty() && later_.Empty(); }
    // Whether PushDue items wait.
    bool HasDueItems() const { return !dueItems_.empty(); }
    bool LaterEmpty() const { return later_.Empty(); }

    // Only when not empty.
    TimeVal EarliestDue() const {
        if (dueKeys_.empty()) return later_.EarliestDue();
        if (later_.Empty() || later_.PrecedesEarliest(dueKeys_.front().due, dueKeys_.front().sequence)) {
            return dueKeys_.front().due;
        }
        return later_.EarliestDue();
    }

    // Appends every item due by `now` to `out`, earliest first.
    void TakeDue(const TimeVal& now, std::vector<Item>& out) {
        if (later_.Empty() || now < later_.EarliestDue()) {
            if (out.empty()) {
                out.swap(dueItems_);
            } else {
                for (auto& item : dueItems_) out.push_back(std::move(item));
                dueItems_.clear();
            }
            dueKeys_.clear();
            return;
        }
        std::size_t next = 0;
        for (;;) {
            const bool laterDue = !later_.Empty() && !(now < later_.EarliestDue());
            const bool dueLeft = next < dueItems_.size();
            if (!laterDue && !dueLeft) break;
            if (laterDue && (!dueLeft || !later_.PrecedesEarliest(dueKeys_[next].due, dueKeys_[next].sequence))) {
                out.push_back(later_.PopEarliest());
            } else {
                out.push_back(std::move(dueItems_[next++]));
            }
        }
        dueItems_.clear();
        dueKeys_.clear();
    }

    // Destroys the items earliest first, as if each had come due in turn.
    void Clear() {
        std::vector<Item> all;
        while (!Empty()) {
            TakeDue(EarliestDue(), all);
            all.clear();
        }
    }

private:
    struct Key {
        TimeVal due;
        uint64_t sequence;
    };

    // Kept apart from their keys, so that a whole list can be handed over.
    std::vector<Item> dueItems_;
    std::vector<Key> dueKeys_;
    TimedHeap<Item> later_;
};

}  // namespace vopa
