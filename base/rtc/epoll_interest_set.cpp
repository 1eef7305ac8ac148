#include "base/rtc/epoll_interest_set.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>

namespace vopa {

EpollInterestSet::EpollInterestSet() : epoll_(epoll_create1(EPOLL_CLOEXEC)) {}

EpollInterestSet::~EpollInterestSet() {
    if (epoll_ != -1) close(epoll_);
}

void EpollInterestSet::Update(const std::map<int, uint32_t>& wanted) {
    if (epoll_ == -1) return;
    for (const auto& [fd, events] : wanted) {
        epoll_event change{};
        change.events = events;
        change.data.fd = fd;
        // Modified even when unchanged: a descriptor closed and reopened under
        // the same number since the last update has silently left the set.
        if (epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &change) != 0 && errno == ENOENT) {
            epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &change);
        }
    }
    for (const auto& [fd, events] : members_) {
        if (!wanted.contains(fd)) epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    }
    members_ = wanted;
}

}  // namespace vopa
