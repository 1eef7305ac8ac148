#pragma once

#include <future>

namespace vopa::testing {

// Called on a thread, fulfils `ended` once that thread has ended: a test
// waits on it for a thread it cannot join.
inline void NotifyWhenThisThreadEnds(std::promise<void>& ended) {
    struct Notice {
        std::promise<void>* ended = nullptr;
        ~Notice() {
            if (ended) ended->set_value();
        }
    };
    thread_local Notice notice;
    notice.ended = &ended;
}

}  // namespace vopa::testing
