/*
 * Checks the rate computed from a decode time and the spacing of requests. Times are passed in as
 * plain values, so no test waits on a real clock.
 */
#include "protocol/corran/frame_rate_request.h"

#include <gtest/gtest.h>

#include "base/logging/logger.h"

namespace vopa {
namespace {

TEST(FrameRateRequestTest, RateFromTheDecodeTimeCappedByTheMaximum) {
    struct Case {
        std::optional<TimeVal> decodeTime;
        double maxFps;
        std::optional<float> requested;
    };
    const Case cases[] = {
        {TimeVal{0, 10000}, 30, 30.0f},     // 0.85 of 100 is capped
        {TimeVal{0, 10000}, 0, 85.0f},      // no cap
        {TimeVal{0, 10000}, -2147483648.0, 85.0f},
        {TimeVal{2, 0}, 30, 1.0f},          // never below 1
        {TimeVal{0, 0}, 30, std::nullopt},  // nothing measured
        {std::nullopt, 30, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new object for each case: a shared one would refuse the later cases, since they all
        // use the same time.
        FrameRateRequest request(Logger::Create()->GetComponent("rtc_proto"));
        EXPECT_EQ(request.Evaluate(TimeVal{100, 0}, c.decodeTime, c.maxFps), c.requested)
            << (c.decodeTime ? c.decodeTime->TotalMicroseconds() : 0) << " " << c.maxFps;
    }
}

TEST(FrameRateRequestTest, AtMostOneRequestEachHalfSecond) {
    FrameRateRequest request(Logger::Create()->GetComponent("rtc_proto"));
    // 20 ms allow 50 frames a second, and 0.85 of that is 42.5.
    const TimeVal decode{0, 20000};
    EXPECT_EQ(request.Evaluate(TimeVal{10, 0}, decode, 0), 42.5f);
    EXPECT_EQ(request.Evaluate(TimeVal{10, 400000}, decode, 0), std::nullopt);
    // The interval must be exceeded, not just reached: one microsecond later the request passes.
    EXPECT_EQ(request.Evaluate(TimeVal{10, 500000}, decode, 0), std::nullopt);
    EXPECT_EQ(request.Evaluate(TimeVal{10, 500001}, decode, 0), 42.5f);
}

}  // namespace
}  // namespace vopa
