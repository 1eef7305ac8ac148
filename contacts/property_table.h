#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "contacts/case_insensitive_less.h"

namespace vopa {

// Values by name, in key order with letter case ignored, each key spelled as
// it was first added. A record copies a whole table of defaults when it is
// made, so copies share the keys' spellings, which are only ever added to:
// a copy costs one allocation instead of one for every key, and a table that
// adds a key while it shares them takes spellings of its own first.
// Nothing is ever removed. Adding moves the values: pointers and iterators
// into the table last until the next Add.
template <typename Value>
class PropertyTable {
public:
    using Entry = std::pair<std::string_view, Value>;
    using iterator = typename std::vector<Entry>::iterator;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }

    const_iterator find(std::string_view key) const {
        const const_iterator found = LowerBound(entries_.begin(), entries_.end(), key);
        return Holds(found, key) ? found : entries_.end();
    }
    iterator find(std::string_view key) {
        return entries_.begin() + (std::as_const(*this).find(key) - entries_.cbegin());
    }
    std::size_t count(std::string_view key) const { return find(key) != end() ? 1 : 0; }

    // A default value under `key`; null when the table holds the key already,
    // in any letter case.
    Value* Add(std::string_view key) {
        const iterator position = LowerBound(entries_.begin(), entries_.end(), key);
        if (Holds(position, key)) return nullptr;
        const std::ptrdiff_t index = position - entries_.begin();
        const std::string_view spelling = OwnSpellings().emplace_back(key);
        return &entries_.insert(entries_.begin() + index, Entry(spelling, Value()))->second;
    }

private:
    using Spellings = std::deque<std::string>;  // a deque: adding moves none of them

    template <typename It>
    static It LowerBound(It first, It last, std::string_view key) {
        return std::lower_bound(first, last, key,
                                [](const Entry& entry, std::string_view k) { return CaseInsensitiveLess()(entry.first, k); });
    }

    // Whether the entry at `position`, where LowerBound put `key`, is that key's.
    bool Holds(const_iterator position, std::string_view key) const {
        return position != entries_.end() && !CaseInsensitiveLess()(key, position->first);
    }

    // The spellings, this table's alone, with every key pointing into them.
    Spellings& OwnSpellings() {
        if (spellings_ && spellings_.use_count() == 1) {
            // Whoever shared them last is done with them before this table writes.
            std::atomic_thread_fence(std::memory_order_acquire);
            return *spellings_;
        }
        auto own = std::make_shared<Spellings>();
        for (Entry& entry : entries_) entry.first = own->emplace_back(entry.first);
        spellings_ = std::move(own);
        return *spellings_;
    }

    std::vector<Entry> entries_;
    std::shared_ptr<Spellings> spellings_;
};

}  // namespace vopa
