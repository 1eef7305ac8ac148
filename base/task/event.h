#pragma once

#include <condition_variable>
#include <mutex>

namespace vopa {

// A flag that threads wait on; once set it stays set.
class Event {
public:
    void Set() {
        std::lock_guard lock(mutex_);
        set_ = true;
        changed_.notify_all();
    }
    // Returns once the event is set; no time-out.
    void Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return set_; });
    }
    bool IsSet() const {
        std::lock_guard lock(mutex_);
        return set_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

}  // namespace vopa
