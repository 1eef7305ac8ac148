#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "api/units/time_delta.h"
#include "rtc_base/event.h"
#include "rtc_base/thread.h"

namespace vopa::testing {

// What ran, in order, as one text of labels, with the time at which each
// label arrived, counted from the last StartClock (or the log's making);
// tests wait for a label with a bound.
class DeliveryLog {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kWaitLimit = std::chrono::seconds(5);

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

// Keeps an rtc::Thread busy until released (or for 5 s at most), so that
// what is posted meanwhile queues up behind it.
class ThreadHold {
public:
    explicit ThreadHold(rtc::Thread& thread) {
        thread.PostTask([released = released_] { released->Wait(webrtc::TimeDelta::Seconds(5)); });
    }
    ThreadHold(const ThreadHold&) = delete;
    ThreadHold& operator=(const ThreadHold&) = delete;
    ~ThreadHold() { Release(); }

    void Release() { released_->Set(); }

private:
    // Shared with the waiting task, which may still be leaving its wait when
    // the hold goes.
    const std::shared_ptr<rtc::Event> released_ =
        std::make_shared<rtc::Event>(/*manual_reset=*/true, /*initially_signaled=*/false);
};

}  // namespace vopa::testing
