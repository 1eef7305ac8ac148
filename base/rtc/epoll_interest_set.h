#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

namespace vopa {

// An epoll set kept equal to a wanted map of descriptor to epoll events. The
// set's own descriptor is readable while any member is ready, so one watch
// on it stands for all of them. Failures of single members are left alone:
// whoever owns such a descriptor hears about it from its own calls.
class EpollInterestSet {
public:
    EpollInterestSet();
    EpollInterestSet(const EpollInterestSet&) = delete;
    EpollInterestSet& operator=(const EpollInterestSet&) = delete;
    ~EpollInterestSet();

    // -1 when the kernel gave no epoll set.
    int descriptor() const { return epoll_; }

    void Update(const std::map<int, uint32_t>& wanted);

    size_t size() const { return members_.size(); }

private:
    const int epoll_;
    std::map<int, uint32_t> members_;
};

}  // namespace vopa
