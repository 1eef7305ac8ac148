#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/time/time_val.h"

namespace vopa {

// Items ordered by due time and, for equal due times, by the order they were
// pushed in. Not thread-safe: its owner guards it with its own lock.
template <typename Item>
class TimedHeap {
public:
    void Push(Item item, const TimeVal& due) {
        entries_.push_back({std::move(item), due, nextSequence_++});
        std::push_heap(entries_.begin(), entries_.end(), &ComesAfter);
    }

    bool Empty() const { return entries_.empty(); }

    // Only when not empty.
    const TimeVal& EarliestDue() const { return entries_.front().due; }

    // Whether an item due at `due` that took sequence number `sequence`
    // (TakeSequence) comes out before the earliest item; only when not empty.
    bool PrecedesEarliest(const TimeVal& due, uint64_t sequence) const {
        const Entry& earliest = entries_.front();
        return due != earliest.due ? due < earliest.due : sequence < earliest.sequence;
    }

    // Takes the posting-order number of an item its owner keeps outside the
    // heap, so that it can be ordered against the heap's own (PrecedesEarliest).
    uint64_t TakeSequence() { return nextSequence_++; }

    // Removes the earliest item and hands it over; only when not empty.
    Item PopEarliest() {
        std::pop_heap(entries_.begin(), entries_.end(), &ComesAfter);
        Item item = std::move(entries_.back().item);
        entries_.pop_back();
        return item;
    }

    // Destroys the items earliest first, as if each had come due in turn.
    void Clear() {
        while (!Empty()) PopEarliest();
    }

private:
    struct Entry {
        Item item;
        TimeVal due;
        uint64_t sequence;
    };

    // Heap comparator: true when `a` comes out after `b`.
    static bool ComesAfter(const Entry& a, const Entry& b) {
        if (a.due != b.due) return a.due > b.due;
        return a.sequence > b.sequence;
    }

    std::vector<Entry> entries_;
    uint64_t nextSequence_ = 0;  // 64 bits: never wraps in a process lifetime
};

}  // namespace vopa
