#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "api/units/time_delta.h"
#include "rtc_base/event.h"
#include "rtc_base/thread.h"
#include "rtc_base/time_utils.h"

namespace vopa::platform::testing {

// libwebrtc's clock, held still: while this lives, the delays of rtc::Thread
// messages pass only when the test moves the clock on. It stops at the time
// it was made. The library reads its clock without a lock: make this before
// the threads it serves start, and end it after they have stopped.
class ManualRtcClock {
public:
    ManualRtcClock() {
        Shared().StopAt(rtc::TimeNanos());
        previous_ = rtc::SetClockForTesting(&Shared());
    }
    ManualRtcClock(const ManualRtcClock&) = delete;
    ManualRtcClock& operator=(const ManualRtcClock&) = delete;
    ~ManualRtcClock() { rtc::SetClockForTesting(previous_); }

    void AdvanceMilliseconds(int64_t ms) { Shared().Advance(ms * rtc::kNumNanosecsPerMillisec); }

    // Returns once `thread` has run what was posted to it before and every
    // delayed message due by now; false when that took longer than 30 s.
    // A delayed message due now, as ours is, runs after all those.
    bool RunDue(rtc::Thread& thread) const {
        const auto ran = std::make_shared<rtc::Event>();
        thread.PostDelayedTask([ran] { ran->Set(); }, webrtc::TimeDelta::Zero());
        return ran->Wait(webrtc::TimeDelta::Seconds(30));
    }

private:
    class StoppedClock : public rtc::ClockInterface {
    public:
        int64_t TimeNanos() const override { return nanos_; }
        void StopAt(int64_t nanos) { nanos_ = nanos; }
        void Advance(int64_t nanos) { nanos_ += nanos; }

    private:
        std::atomic<int64_t> nanos_{0};
    };

    // Never destroyed: a thread left ending by an earlier test may still be
    // reading it when this test is over.
    static StoppedClock& Shared() {
        static auto* clock = new StoppedClock;
        return *clock;
    }

    rtc::ClockInterface* previous_ = nullptr;
};

}  // namespace vopa::platform::testing
