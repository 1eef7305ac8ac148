#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "protocol/rd_pointer.h"

namespace vopa {

// The session's remote pointer images by id. An image whose opaque pixels use
// at most two colours is outlined before it is kept, so that it shows on a
// background of its own colour. The images are bounded in bytes: the least
// recently stored or found go first, and the newest is always kept.
class RDPointerCache {
public:
    static constexpr size_t kDefaultByteLimit = 64 * 1024 * 1024;

    explicit RDPointerCache(size_t byteLimit = kDefaultByteLimit) : byteLimit_(byteLimit) {}

    // Keeps `pointer` under `id`, replacing an earlier one; returns the ids
    // dropped to stay within the bound, oldest first.
    std::vector<std::string> Store(const std::string& id, std::shared_ptr<RDPointer> pointer);
    // Empty when the id is not held.
    std::shared_ptr<RDPointer> Find(const std::string& id);
    void Clear();

    size_t bytes() const { return bytes_; }
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::string id;
        std::shared_ptr<RDPointer> pointer;
        size_t bytes;
    };
    using Order = std::list<Entry>;  // most recently used first

    void Erase(Order::iterator entry);

    const size_t byteLimit_;
    size_t bytes_ = 0;
    Order order_;
    std::unordered_map<std::string, Order::iterator> entries_;
};

}  // namespace vopa
