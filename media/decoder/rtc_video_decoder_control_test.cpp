#include "media/decoder/rtc_video_decoder_control.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "base/logging/logger.h"
#include "base/signals/signal_connection.h"
#include "base/testing/capture_sink.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "media/performance_counter.h"
#include "session/control/rtc_control.h"

namespace vopa {
namespace {

class RtcVideoDecoderControlTest : public ::testing::Test {
protected:
    RtcVideoDecoderControlTest() {
        logger->SetLevelRules({Logger::LevelRule(".*", "trace")});
        logger->SetSinks({sink});
        connections.push_back(control->OnRecordStats.connect(
            [this](const rtcproto::StatsMesg& stats) { recorded.push_back(stats.video_decoder().decode_time_us()); }));
        connections.push_back(control->OnDecodeTime.connect([this](TimeVal time) { published.push_back(time); }));
        decoderControl.SetControl(control);
    }
    ~RtcVideoDecoderControlTest() override {
        for (auto& connection : connections) connection.disconnect();
    }

    // One decode of `microseconds`, timed with the performance counter.
    void Decode(int64_t microseconds) {
        decoderControl.decodeStart = 1'000'000;
        decoderControl.decodeEnd = decoderControl.decodeStart + microseconds * PerformanceFrequency() / 1'000'000;
        decoderControl.OnDecodeTime(TimeVal::FromMicroseconds(static_cast<uint64_t>(microseconds)));
    }

    void RequestStats() {
        rtcproto::ControlEvent event;
        event.mutable_request_stats();
        control->HandleControlEvent(event, true);
    }

    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    std::shared_ptr<RtcControl> control = std::make_shared<RtcControl>(logger->GetComponent("session"), "c1");
    RtcVideoDecoderControl decoderControl{logger->GetComponent("pc")};
    std::vector<signals::connection> connections;
    std::vector<rtcproto::StatsMinMaxAvgInt64> recorded;
    std::vector<TimeVal> published;
};

TEST_F(RtcVideoDecoderControlTest, ReportHoldsTheDecodesSinceTheLastRequest) {
    RequestStats();
    EXPECT_TRUE(recorded.empty());
    for (const int64_t ms : {4, 6, 5}) Decode(ms * 1000);
    RequestStats();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].min(), 4000);
    EXPECT_EQ(recorded[0].max(), 6000);
    EXPECT_EQ(recorded[0].avg(), 5000);
    EXPECT_EQ(recorded[0].count(), 3u);
    RequestStats();
    EXPECT_EQ(recorded.size(), 1u);
    EXPECT_TRUE(sink->HasText("Decode time: 6ms"));
}

TEST_F(RtcVideoDecoderControlTest, PublishesSingleTimesThenTheMeanOfTheLastEight) {
    const int64_t times[] = {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 26000};
    for (const int64_t us : times) Decode(us);
    ASSERT_EQ(published.size(), 10u);
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(published[i].TotalMicroseconds(), static_cast<uint64_t>(times[i]));
    EXPECT_EQ(published[7].TotalMicroseconds(), 4500u);   // 1..8 ms
    EXPECT_EQ(published[8].TotalMicroseconds(), 5500u);   // 2..9 ms
    EXPECT_EQ(published[9].TotalMicroseconds(), 8500u);   // 3..9 and 26 ms
}

TEST_F(RtcVideoDecoderControlTest, DetachedControlGetsNothingWhileDecodesStillCount) {
    decoderControl.SetControl(nullptr);
    Decode(3000);
    RequestStats();
    EXPECT_TRUE(recorded.empty());
    EXPECT_TRUE(published.empty());
    decoderControl.SetControl(control);
    RequestStats();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].count(), 1u);
}

TEST_F(RtcVideoDecoderControlTest, ADecodeOnAnotherThreadPublishesOnTheControlsRunner) {
    testing::ManualClock clock;
    testing::ManualThreadRunner sessionRunner{clock};
    control->SetRunner(&sessionRunner);
    std::thread([&] { Decode(2000); }).join();
    EXPECT_TRUE(published.empty()) << "not on the decoding thread";
    sessionRunner.RunPending();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].TotalMicroseconds(), 2000u);
    // A decode time still on its way when the session ends goes nowhere.
    std::thread([&] { Decode(3000); }).join();
    decoderControl.SetControl(nullptr);
    control.reset();
    sessionRunner.RunPending();
    EXPECT_EQ(published.size(), 1u);
}

// The peer connection's decoders can outlive the session and its runner.
TEST_F(RtcVideoDecoderControlTest, ADecodeAfterTheSessionReleasedItsRunnerGoesNowhere) {
    testing::ManualClock clock;
    auto sessionRunner = std::make_unique<testing::ManualThreadRunner>(clock);
    control->SetRunner(sessionRunner.get());
    control->ReleaseRunner();
    sessionRunner.reset();
    std::thread([&] { Decode(2000); }).join();
    Decode(3000);
    EXPECT_TRUE(published.empty());
}

TEST_F(RtcVideoDecoderControlTest, DecodeEndMeasuresFromTheStart) {
    decoderControl.decodeStart = PerformanceCounter();
    decoderControl.OnDecodeEnd();
    EXPECT_GE(decoderControl.decodeEnd, decoderControl.decodeStart);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_LT(published[0].TotalMicroseconds(), 10'000'000u);
}

}  // namespace
}  // namespace vopa
