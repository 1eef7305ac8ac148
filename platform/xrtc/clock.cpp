/*
 * Gives C callers the engine's own clocks: monotonic time in microseconds and milliseconds, and
 * wall time in NTP milliseconds, counted from 1900.
 */
#include "platform/xrtc/xrtc.h"
#include "rtc_base/time_utils.h"
#include "system_wrappers/include/clock.h"

extern "C" {

int64_t XRTC_VideoFrame_GetCurrentTimestampMicros(void) { return rtc::TimeMicros(); }

int64_t XRTC_AudioSink_GetCurrentTimestampMillis(void) { return rtc::TimeMillis(); }

int64_t XRTC_Clock_GetCurrentNtpTimeMS(void) { return webrtc::Clock::GetRealTimeClock()->CurrentNtpInMilliseconds(); }

}
