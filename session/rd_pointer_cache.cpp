/*
 * A least recently used store. order_ owns the entries with the newest in front, entries_ finds an
 * entry's list node by id, and bytes_ is the sum of the entries' sizes; all three must change
 * together.
 */
#include "session/rd_pointer_cache.h"

namespace vopa {

namespace {

size_t ImageBytes(const RDPointer& pointer) {
    // Four bytes a pixel: 32 by 32 counts as 4096. The casts make the product a size_t.
    return static_cast<size_t>(pointer.image.rect.width) * static_cast<size_t>(pointer.image.rect.height) * 4;
}

}  // namespace

std::vector<std::string> RDPointerCache::Store(const std::string& id, std::shared_ptr<RDPointer> pointer) {
    // Comes before the null check, so storing null removes the id.
    if (const auto found = entries_.find(id); found != entries_.end()) Erase(found->second);
    if (!pointer) return {};
    if (pointer->HasAtMostTwoColours()) pointer->AddOutline();
    // Measured after the outlining, so that the size is that of the image as kept.
    const size_t bytes = ImageBytes(*pointer);
    order_.push_front(Entry{id, std::move(pointer), bytes});
    entries_[id] = order_.begin();
    bytes_ += bytes;

    std::vector<std::string> dropped;
    while (bytes_ > byteLimit_ && order_.size() > 1) {
        dropped.push_back(order_.back().id);
        Erase(std::prev(order_.end()));
    }
    return dropped;
}

std::shared_ptr<RDPointer> RDPointerCache::Find(const std::string& id) {
    const auto found = entries_.find(id);
    if (found == entries_.end()) return {};
    // Splicing moves the node without invalidating its iterator, so entries_ needs no update.
    order_.splice(order_.begin(), order_, found->second);
    return found->second->pointer;
}

void RDPointerCache::Clear() {
    entries_.clear();
    order_.clear();
    bytes_ = 0;
}

// The iterator is taken by value because Store passes the one inside the map element that is
// erased here. The list node goes last, as it holds the id used for the lookup.
void RDPointerCache::Erase(Order::iterator entry) {
    bytes_ -= entry->bytes;
    entries_.erase(entry->id);
    order_.erase(entry);
}

}  // namespace vopa
