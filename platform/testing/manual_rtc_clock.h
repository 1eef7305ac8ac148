#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "api/units/time_delta.h"
#include "rtc_base/event.h"
#include "rtc_base/thread.h"
#include "rtc_base/time_utils.h"

namespace vopa::platform::testing {

// libwebrtc's clock, held still: while it lives, the delays of rtc::Thread
// messages pass only when the test moves it on. The library reads it
// without a lock, so make it before the threads it serves start and end it
// after they have stopped.
class ManualRtcClock : public rtc::ClockInterface {
public:
    ManualRtcClock() : previous_(rtc::SetClockForTesting(this)) {}
    ManualRtcClock(const ManualRtcClock&) = delete;
    ManualRtcClock& operator=(const ManualRtcClock&) = delete;
    ~ManualRtcClock() override { rtc::SetClockForTesting(previous_); }

    int64_t TimeNanos() const override { return nanos_; }

    void AdvanceMilliseconds(int64_t ms) { nanos_ += ms * rtc::kNumNanosecsPerMillisec; }

    // Returns once `thread` has run what was posted to it before and every
    // delayed message due by now; false when that took longer than 30 s.
    // A delayed message due now, as ours is, runs after all those.
    bool RunDue(rtc::Thread& thread) const {
        const auto ran = std::make_shared<rtc::Event>();
        thread.PostDelayedTask([ran] { ran->Set(); }, webrtc::TimeDelta::Zero());
        return ran->Wait(webrtc::TimeDelta::Seconds(30));
    }

private:
    rtc::ClockInterface* const previous_;
    std::atomic<int64_t> nanos_{rtc::kNumNanosecsPerSec};
};

}  // namespace vopa::platform::testing
