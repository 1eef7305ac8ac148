#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace vopa::testing {

// What ran, in order, as one text of labels, with the time at which each
// label arrived, counted from the last StartClock (or the log's making);
// tests wait for a label with a bound.
class DeliveryLog {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kWaitLimit = std::chrono::seconds(30);

    void StartClock() {
        std::lock_guard lock(mutex_);
        start_ = Clock::now();
    }

    void Add(char label) {
        std::lock_guard lock(mutex_);
        text_ += label;
        arrivals_[static_cast<unsigned char>(label)] = Clock::now() - start_;
        changed_.notify_all();
    }

    bool WaitFor(char label) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWaitLimit, [&] { return text_.find(label) != std::string::npos; });
    }

    std::string text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }

    // When `label` arrived.
    Clock::duration ArrivalOf(char label) const {
        std::lock_guard lock(mutex_);
        return arrivals_[static_cast<unsigned char>(label)];
    }

private:
    Clock::time_point start_ = Clock::now();
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
    Clock::duration arrivals_[256] = {};
};

}  // namespace vopa::testing
