#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "api/units/time_delta.h"
#include "rtc_base/event.h"
#include "rtc_base/thread.h"

namespace vopa::platform::testing {

// Keeps an rtc::Thread busy until released (or for 30 s at most), so that
// what is posted meanwhile queues up behind it. The thread is inside the
// hold once the constructor returns: until the release it looks at nothing
// in its queues, so even a delayed message that falls due meanwhile stays
// behind the messages posted without delay.
class ThreadHold {
public:
    explicit ThreadHold(rtc::Thread& thread) {
        thread.PostTask([held = held_, released = released_] {
            held->Set();
            released->Wait(kLimit);
        });
        if (!held_->Wait(kLimit)) ADD_FAILURE() << "the thread never reached the hold";
    }
    ThreadHold(const ThreadHold&) = delete;
    ThreadHold& operator=(const ThreadHold&) = delete;
    ~ThreadHold() { Release(); }

    void Release() { released_->Set(); }

private:
    static constexpr webrtc::TimeDelta kLimit = webrtc::TimeDelta::Seconds(30);

    // Shared with the holding task, which may still be leaving its wait when
    // the hold goes.
    const std::shared_ptr<rtc::Event> held_ = std::make_shared<rtc::Event>();
    const std::shared_ptr<rtc::Event> released_ =
        std::make_shared<rtc::Event>(/*manual_reset=*/true, /*initially_signaled=*/false);
};

}  // namespace vopa::platform::testing
